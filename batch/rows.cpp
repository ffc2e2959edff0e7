/*
 * Turns the answer to one input line into a row of tab-separated or JSON text. AppendRow picks the
 * writer, which appends piece by piece to the caller's string, so text already there stays and
 * nothing is remembered between rows. Input, formula and messages pass through the escaping
 * function of their format, which keeps a row on one line whatever they contain. Numbers are
 * formatted in small stack buffers and copied out before a buffer is filled again.
 */
#include "batch/rows.h"

#include <charconv>
#include <cmath>

#include "runtime/encoding.h"
#include "runtime/text.h"

namespace zelk::batch {

// The view points into `buffer`, so it must be used before the buffer is filled again or goes
// away. One leading space is dropped; a minus sign in that place stays.
std::string_view ResultText(char (&buffer)[32], float value, bool exact)
{
    static_assert(sizeof(buffer) >= kStrCapacity);
    const std::size_t n = exact ? StrTo(buffer, value) : StrShown(buffer, value);
    std::string_view text(buffer, n);
    if (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

void AppendTsvHeader(std::string& out)
{
    out += "line\tinput\tvalue\texact\thill\tmessages\n";
}

void AppendTsvField(std::string& out, std::string_view field)
{
    // The backslash is escaped too, or a backslash followed by a t in the input would read back as
    // a tab: those two characters become \\t, a real tab \t.
    for (const char c : field) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out.push_back(c); break;
        }
    }
}

void AppendJsonString(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        // A run of bytes that need nothing done stays as it is.
        std::size_t plain = i;
        while (plain < text.size()) {
            // Unsigned, because where char is signed a byte such as C3 would be negative and pass
            // for a control character.
            const auto c = static_cast<unsigned char>(text[plain]);
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80)
                break;
            ++plain;
        }
        out.append(text.data() + i, plain - i);
        i = plain;
        if (i == text.size())
            break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // A byte that begins no well-formed sequence is one character.
            const std::size_t n = FirstCharacter(text.substr(i)).length;
            if (n == 1)
                out += "\xEF\xBF\xBD";  // U+FFFD for the byte
            else
                out.append(text.data() + i, n);
            i += n;
            continue;
        }
        ++i;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
            break;
        }
    }
    out.push_back('"');
}

namespace {

void AppendTsv(std::string& out, const Row& row, bool exact)
{
    out += std::to_string(row.line);
    out.push_back('\t');
    AppendTsvField(out, row.input);
    out.push_back('\t');
    if (!row.command) {
        char buffer[32];
        AppendTsvField(out, ResultText(buffer, row.value, exact));
        out.push_back('\t');
        AppendTsvField(out, ResultText(buffer, row.value, true));
    } else {
        // A command leaves value and exact empty but still writes the tab between them, so the row
        // keeps its five tabs and the later columns stay in place.
        out.push_back('\t');
    }
    out.push_back('\t');
    if (row.composition != nullptr && row.composition->known)
        AppendTsvField(out, row.composition->hill);
    out.push_back('\t');
    for (std::size_t i = 0; i < row.messageCount; ++i) {
        if (i > 0)
            out += " | ";
        AppendTsvField(out, row.messages[i]);
    }
    out.push_back('\n');
}

void AppendJsonNumber(std::string& out, double value)
{
    // JSON has no number for infinity or NaN.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    // The shortest form of a double takes at most 24 characters, so the buffer is large enough and
    // the error code needs no check.
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, r.ptr);
}

void AppendJson(std::string& out, const Row& row, bool exact)
{
    out += "{\"line\":";
    char number[32];
    out.append(number, std::to_chars(number, number + sizeof number, row.line).ptr);
    out += ",\"input\":";
    AppendJsonString(out, row.input);
    // A value that is not finite has no JSON number, but its text is still given, which tells it
    // from a command.
    if (row.command || !std::isfinite(row.value)) {
        out += ",\"value\":null,\"text\":";
        if (row.command)
            out += "null";
        else
            AppendJsonString(out, ResultText(number, row.value, exact));
    } else {
        // The round-trip text is a JSON number as it stands: "58.440002", "-2.5", "1.5E+20".
        char buffer[32];
        out += ",\"value\":";
        out += ResultText(buffer, row.value, true);
        out += ",\"text\":";
        AppendJsonString(out, ResultText(buffer, row.value, exact));
    }
    out += ",\"messages\":[";
    for (std::size_t i = 0; i < row.messageCount; ++i) {
        if (i > 0)
            out.push_back(',');
        AppendJsonString(out, row.messages[i]);
    }
    out += "],\"hill\":";
    // Closes the object early with both members null; a known composition without elements goes on
    // below and ends with an empty list.
    if (row.composition == nullptr || !row.composition->known) {
        out += "null,\"composition\":null}\n";
        return;
    }
    AppendJsonString(out, row.composition->hill);
    out += ",\"composition\":[";
    bool first = true;
    for (const ElementShare& share : row.composition->shares) {
        out += first ? "{\"element\":" : ",{\"element\":";
        first = false;
        AppendJsonString(out, share.symbol);
        out += ",\"count\":";
        AppendJsonNumber(out, share.count);
        out += ",\"mass\":";
        AppendJsonNumber(out, share.mass);
        out += ",\"percent\":";
        AppendJsonNumber(out, share.percent);
        out.push_back('}');
    }
    out += "]}\n";
}

}  // namespace

void AppendRow(std::string& out, const Row& row, Format format, bool exact)
{
    // Any format other than Json, Text included, gives a tsv row.
    if (format == Format::Json)
        AppendJson(out, row, exact);
    else
        AppendTsv(out, row, exact);
}

}  // namespace zelk::batch
