#include "runtime/field_reader.h"

#include <array>
#include <string_view>

namespace zelk {
namespace {
constexpr int kEof = std::char_traits<char>::eof();
bool Blank(int c) { return c == ' ' || c == '\t'; }
bool LineEnd(int c) { return c == '\r' || c == '\n'; }
bool Delimiter(int c) { return c == ',' || LineEnd(c); }
}  // namespace

// The stream's own calls, inline: a read error is thrown through them and
// caught once a field, so the loops over the bytes of a long field stay
// tight (a try around every byte made a comment line of 2 GB take 30 s).
int FieldReader::Peek() { return failed_ || tooLong_ ? kEof : in_.sgetc(); }
int FieldReader::Next() { return in_.sbumpc(); }

bool FieldReader::AtEnd()
{
    try {
        return Peek() == kEof;
    } catch (...) {
        failed_ = true;
        return true;
    }
}

void FieldReader::SkipLeadingBlanks()
{
    while (Blank(Peek()))
        Next();
}

void FieldReader::BeginField()
{
    SkipLeadingBlanks();
    fieldLine_ = line_;
}

void FieldReader::ConsumeLineEnd(int first)
{
    if (!LineEnd(first))
        return;
    ++line_;
    if (first == '\r' && Peek() == '\n')
        Next();
}

bool FieldReader::QuotedBody(std::string* out)
{
    bool afterCr = false;
    for (int c = Next(); c != kEof && c != '"'; c = Next()) {
        if (LineEnd(c)) {
            if (c == '\r' || !afterCr)
                ++line_;
            afterCr = c == '\r';
        } else {
            afterCr = false;
        }
        if (out) {
            if (out->size() >= longest_)
                return false;
            out->push_back(static_cast<char>(c));
        }
    }
    return true;
}

void FieldReader::DropToDelimiter()
{
    int c = Next();
    for (; c != kEof && !Delimiter(c); c = Next()) {
    }
    ConsumeLineEnd(c);
}

bool FieldReader::ReadBody(std::string* out)
{
    if (Peek() == '"') {
        Next();
        if (!QuotedBody(out))
            return false;
        DropToDelimiter();
        return true;
    }
    int c = Next();
    if (!out) {
        for (; c != kEof && !Delimiter(c); c = Next()) {
        }
        ConsumeLineEnd(c);
        return true;
    }
    // Blanks are stored as they come while there is room: trailing ones are
    // cut off at the end, and beyond the bound they are only counted, since
    // a character after them would make the field too long anyway.
    std::size_t keep = 0;      // the length up to the last character that is no blank
    std::size_t uncounted = 0; // blanks beyond the bound, not stored
    for (; c != kEof && !Delimiter(c); c = Next()) {
        if (Blank(c)) {
            if (out->size() < longest_)
                out->push_back(static_cast<char>(c));
            else
                ++uncounted;
            continue;
        }
        if (out->size() + uncounted >= longest_)
            return false;
        out->push_back(static_cast<char>(c));
        keep = out->size();
    }
    out->resize(keep);
    ConsumeLineEnd(c);
    return true;
}

bool FieldReader::Stop(std::string& out)
{
    out.clear();
    tooLong_ = true;
    return false;
}

bool FieldReader::Read(std::string& out)
{
    out.clear();
    try {
        if (Peek() == kEof)
            return false;
        BeginField();
        return ReadBody(&out) || Stop(out);
    } catch (...) {
        failed_ = true;
        out.clear();
        return false;
    }
}

FieldReader::SkipTable FieldReader::TableOf(std::string_view skipChars)
{
    SkipTable skip{};
    for (const char c : skipChars)
        skip[static_cast<unsigned char>(c)] = true;
    return skip;
}

bool FieldReader::RecordStartField(std::string& out, const SkipTable& skip, bool& begins)
{
    BeginField();
    const int first = Peek();
    if (first != '"') {
        // An unquoted field's first character is known before it is read.
        const bool skipped = first == kEof || Delimiter(first) || skip[static_cast<unsigned char>(first)];
        if (!ReadBody(skipped ? nullptr : &out))
            return false;
        begins = !skipped;
        return true;
    }
    // A quoted field: look past the quote before deciding to keep it.
    Next();
    const int inner = Peek();
    const bool skipped = inner == kEof || inner == '"' || skip[static_cast<unsigned char>(inner)];
    if (!QuotedBody(skipped ? nullptr : &out))
        return false;
    DropToDelimiter();
    begins = !skipped;
    return true;
}

bool FieldReader::ReadRecordStart(std::string& out, std::string_view skipChars, bool& begins)
{
    out.clear();
    begins = false;
    try {
        if (Peek() == kEof)
            return false;
        return RecordStartField(out, TableOf(skipChars), begins) || Stop(out);
    } catch (...) {
        failed_ = true;
        out.clear();
        begins = false;
        return false;
    }
}

bool FieldReader::SeekRecordStart(std::string& out, std::string_view skipChars)
{
    out.clear();
    const SkipTable skip = TableOf(skipChars);
    try {
        bool begins = false;
        for (;;) {
            // Empty fields first: see the header.
            int c = Peek();
            for (; c == ',' || Blank(c); c = Peek())
                Next();
            if (LineEnd(c)) {
                Next();
                ConsumeLineEnd(c);
                continue;
            }
            if (c == kEof)
                return false;
            if (!RecordStartField(out, skip, begins))
                return Stop(out);
            if (begins)
                return true;
        }
    } catch (...) {
        failed_ = true;
        out.clear();
        return false;
    }
}

}  // namespace zelk
