#include "batch/rows.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "runtime/text.h"

namespace zelk::batch {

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

void AppendJson(std::string& out, const Row& row, bool exact)
{
    nlohmann::ordered_json o;
    o["line"] = row.line;
    o["input"] = row.input;
    if (row.command) {
        o["value"] = nullptr;
        o["text"] = nullptr;
    } else {
        char buffer[32];
        // The double nearest to the round-trip text is written back with the
        // same digits: the shortest text of a double that has at most 9.
        const std::string_view roundTrip = ResultText(buffer, row.value, true);
        o["value"] = std::strtod(std::string(roundTrip).c_str(), nullptr);
        o["text"] = ResultText(buffer, row.value, exact);
    }
    nlohmann::ordered_json messages = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < row.messageCount; ++i)
        messages.push_back(row.messages[i]);
    o["messages"] = std::move(messages);
    if (row.composition == nullptr || !row.composition->known) {
        o["hill"] = nullptr;
        o["composition"] = nullptr;
    } else {
        o["hill"] = row.composition->hill;
        nlohmann::ordered_json shares = nlohmann::ordered_json::array();
        for (const ElementShare& share : row.composition->shares) {
            nlohmann::ordered_json e;
            e["element"] = share.symbol;
            e["count"] = share.count;
            e["mass"] = share.mass;
            e["percent"] = share.percent;
            shares.push_back(std::move(e));
        }
        o["composition"] = std::move(shares);
    }
    out += o.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    out.push_back('\n');
}

}  // namespace

void AppendRow(std::string& out, const Row& row, Format format, bool exact)
{
    if (format == Format::Json)
        AppendJson(out, row, exact);
    else
        AppendTsv(out, row, exact);
}

}  // namespace zelk::batch
