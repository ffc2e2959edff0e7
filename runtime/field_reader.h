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

#include <streambuf>
#include <string>

namespace zelk {

class FieldReader {
public:
    explicit FieldReader(std::streambuf& in) : in_(in) {}

    // True when nothing is left to read.
    bool AtEnd() const;

    // Reads one field into `out`. Returns false, leaving `out` empty, when
    // nothing was left to read.
    bool Read(std::string& out);

    // Reads one field and tells whether it may begin a record: it is not
    // empty and its first character is none of `skipChars`. A field that may
    // not is consumed without being stored, so a comment line of any length
    // costs no memory. Returns false when nothing was left to read.
    bool ReadRecordStart(std::string& out, std::string_view skipChars, bool& begins);

    // True when the stream reported a read error (not the end of the stream).
    bool Failed() const { return failed_; }

private:
    int Peek() const;
    int Next();
    void SkipLeadingBlanks();
    void ConsumeLineEnd(int first);
    // Reads the rest of a field whose first significant character is next.
    void ReadBody(std::string* out);

    std::streambuf& in_;
    bool failed_ = false;
};

}  // namespace zelk
