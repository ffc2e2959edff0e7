/*
 * Parses fields straight from a streambuf with one character of lookahead, so nothing beyond a
 * field's delimiter is consumed. Peek and Next turn an exception from the stream into end of input
 * and set failed_, so a caller must test Failed() to tell a broken stream from a finished one.
 * Read stores its field, while ReadRecordStart looks at the opening character first to decide
 * whether to store it.
 */
#include "runtime/field_reader.h"

#include <string_view>

namespace zelk {
namespace {
constexpr int kEof = std::char_traits<char>::eof();
bool Blank(int c) { return c == ' ' || c == '\t'; }
bool LineEnd(int c) { return c == '\r' || c == '\n'; }
}  // namespace

int FieldReader::Peek() const
{
    try {
        return in_.sgetc();
    } catch (...) {
        const_cast<FieldReader*>(this)->failed_ = true;  // NOLINT(cppcoreguidelines-pro-type-const-cast)
        return kEof;
    }
}

int FieldReader::Next()
{
    try {
        return in_.sbumpc();
    } catch (...) {
        failed_ = true;
        return kEof;
    }
}

bool FieldReader::AtEnd() const { return Peek() == kEof; }

void FieldReader::SkipLeadingBlanks()
{
    while (Blank(Peek()))
        Next();
}

void FieldReader::ConsumeLineEnd(int first)
{
    // CR LF counts as one line end, but LF CR as two, with an empty field between.
    if (first == '\r' && Peek() == '\n')
        Next();
}

void FieldReader::ReadBody(std::string* out)
{
    int c = Peek();
    if (c == '"') {
        Next();
        for (c = Next(); c != kEof && c != '"'; c = Next()) {
            if (out)
                out->push_back(static_cast<char>(c));
        }
        // Drop whatever stands between the closing quote and the delimiter.
        for (c = Next(); c != kEof && c != ',' && !LineEnd(c); c = Next()) {
        }
        ConsumeLineEnd(c);
        return;
    }
    // For "a b  ," keep stops at 3: the inner blank stays, the two trailing ones go.
    std::size_t keep = out ? out->size() : 0;  // length without trailing blanks
    for (c = Next(); c != kEof && c != ',' && !LineEnd(c); c = Next()) {
        if (out) {
            out->push_back(static_cast<char>(c));
            if (!Blank(c))
                keep = out->size();
        }
    }
    if (out)
        out->resize(keep);
    ConsumeLineEnd(c);
}

bool FieldReader::Read(std::string& out)
{
    out.clear();
    // Tested before blanks are skipped, so blanks alone at the end of the stream still yield one
    // empty field.
    if (AtEnd())
        return false;
    SkipLeadingBlanks();
    ReadBody(&out);
    return true;
}

bool FieldReader::ReadRecordStart(std::string& out, std::string_view skipChars, bool& begins)
{
    out.clear();
    begins = false;
    if (AtEnd())
        return false;
    SkipLeadingBlanks();
    int first = Peek();
    bool quoted = first == '"';
    if (!quoted) {
        // An unquoted field's first character is known before it is read.
        bool empty = first == kEof || first == ',' || LineEnd(first);
        // The empty test comes first because kEof cast to char would pass for a real byte.
        bool skipped = empty || skipChars.find(static_cast<char>(first)) != std::string_view::npos;
        ReadBody(skipped ? nullptr : &out);
        begins = !skipped;
        return true;
    }
    // A quoted field: look past the quote before deciding to keep it.
    Next();
    int inner = Peek();
    bool skipped = inner == kEof || inner == '"' || skipChars.find(static_cast<char>(inner)) != std::string_view::npos;
    if (!skipped) {
        for (int c = Next(); c != kEof && c != '"'; c = Next())
            out.push_back(static_cast<char>(c));
    } else {
        // A skipped field is still read to its closing quote, so commas and line ends inside it
        // start no new field.
        for (int c = Next(); c != kEof && c != '"'; c = Next()) {
        }
    }
    int c = Next();
    for (; c != kEof && c != ',' && !LineEnd(c); c = Next()) {
    }
    ConsumeLineEnd(c);
    begins = !skipped;
    return true;
}

}  // namespace zelk
