#pragma once
// Reads the comma-separated fields of a text stream one at a time.
//
// - A field ends at a comma, at a line end (CR LF, a lone CR or a lone LF) or
//   at the end of the stream; the comma or line end is consumed with it.
// - Blanks and tabs in front of a field are skipped; blanks and tabs at the
//   end of an unquoted field are dropped.
// - A field that begins with a double quote runs to the next double quote,
//   across commas and line ends; the quotes are not part of it. Whatever
//   stands between the closing quote and the next comma or line end is
//   dropped. A quote that is never closed runs to the end of the stream.
// - An empty line, a line of blanks, two commas in a row and a comma at the
//   end of a line each yield one empty field.
// Examples: `H,1,1.0080\r\n` → "H", "1", "1.0080";  `  "a,b" x ,c` → "a,b", "c".
//
// A field that is kept is at most `longest` bytes long (what it holds once
// its quotes and trailing blanks are gone): at the first byte beyond that the
// reader stops, takes nothing more from the stream and tells TooLong, so a
// stream of any length costs at most `longest` bytes a field kept. A field
// that is consumed without being kept (ReadRecordStart) may be of any length.

#include <array>
#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string>
#include <string_view>

namespace zelk {

// The longest field kept unless told otherwise: 4 KiB (the bound of the
// element data file, whose reader tells why).
inline constexpr std::size_t kLongestField = 4096;

class FieldReader {
public:
    explicit FieldReader(std::streambuf& in, std::size_t longest = kLongestField) : in_(in), longest_(longest) {}

    // True when nothing is left to read, after a read error and after a
    // field that was too long.
    bool AtEnd();

    // Reads one field into `out`. Returns false, leaving `out` empty, when
    // nothing was left to read or the field was too long (TooLong).
    bool Read(std::string& out);

    // Reads one field and tells whether it may begin a record: it is not
    // empty and its first character is none of `skipChars`. A field that may
    // not is consumed without being stored, so a comment line of any length
    // costs no memory. Returns false when nothing was left to read or the
    // field was one to keep and too long.
    bool ReadRecordStart(std::string& out, std::string_view skipChars, bool& begins);

    // Reads fields until one that may begin a record, as ReadRecordStart
    // tells, and keeps that one in `out`; the fields before it are consumed
    // without being stored; empty fields are passed in a loop of a few steps
    // a byte (each read as a field, 256 MB of commas took 3.2 s, not 0.66 s).
    // Returns false when nothing was left to read, on
    // a read error and when the field to keep was too long.
    bool SeekRecordStart(std::string& out, std::string_view skipChars);

    // True when the stream reported a read error (not the end of the stream).
    bool Failed() const { return failed_; }
    // True when a field to keep was longer than `longest` bytes; reading
    // stopped inside it.
    bool TooLong() const { return tooLong_; }
    // The line (from 1) the last field read began on: line ends are counted
    // as the fields count them, inside quotes too.
    std::uint64_t FieldLine() const { return fieldLine_; }

private:
    int Peek();
    int Next();
    void SkipLeadingBlanks();
    void ConsumeLineEnd(int first);
    // Consumes up to the closing quote, keeping what it passes in `out` when
    // there is one; false when `out` would grow beyond the bound.
    bool QuotedBody(std::string* out);
    // Consumes whatever stands between a closing quote and the delimiter,
    // and the delimiter.
    void DropToDelimiter();
    // Reads the rest of a field whose first significant character is next;
    // false when it is one to keep and too long.
    bool ReadBody(std::string* out);
    // Starts a field at the next significant character.
    void BeginField();
    bool Stop(std::string& out);
    // The characters that keep a field from beginning a record, by byte.
    using SkipTable = std::array<bool, 256>;
    static SkipTable TableOf(std::string_view skipChars);
    // One field at a record's start (ReadRecordStart's, without its catch);
    // false when it is one to keep and too long.
    bool RecordStartField(std::string& out, const SkipTable& skip, bool& begins);

    std::streambuf& in_;
    std::size_t longest_;
    bool failed_ = false;
    bool tooLong_ = false;
    std::uint64_t line_ = 1;       // the line the next character stands on
    std::uint64_t fieldLine_ = 0;  // the line the last field began on
};

}  // namespace zelk
