#pragma once
// The answer of one line as a row of the machine-readable formats.
//
// tsv: a header line, then per line
//   line TAB input TAB value TAB exact TAB hill TAB messages
// with the 7-digit result text in value (the round-trip text with --exact),
// the round-trip text in exact, the formula in Hill order in hill, the
// messages joined by " | ", and empty fields where there is nothing (a
// command line has no value, a bare number no Hill formula). Inside a
// field a backslash is written "\\", a tab "\t", a LF "\n" and a CR "\r",
// so every row is one line and the field can be read back exactly.
//
// json: one object per line (JSON Lines), with the members, in this order,
//   "line" (in the session, from 1), "input", "value" (the single-precision
//   value as a number, written with its round-trip digits; null for a
//   command line), "text" (the result text; null for a command line),
//   "messages" (a list of texts), "hill" (the Hill formula, "" when the
//   value holds no element) and "composition" (a list of {"element",
//   "count", "mass", "percent"} in Hill order, empty when the value holds no
//   element). "hill" and "composition" are null for a command line and for
//   a value without a composition (one computed before an "xchg").
// Text that is not valid UTF-8 has each byte that is not part of a
// well-formed sequence replaced by U+FFFD; control characters are escaped.
// Numbers are written with the shortest digits that read back as the same
// double (the value: as the same float); one that is not finite is null.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "batch/presentation.h"
#include "formula/composition.h"

namespace zelk::batch {

struct Row {
    std::uint64_t line = 0;       // in the session, from 1
    std::string_view input;
    bool command = false;         // a command word: no value
    float value = 0.0F;
    const std::string* messages = nullptr;  // the line's messages, in order
    std::size_t messageCount = 0;
    const CompositionView* composition = nullptr;  // none for a command line
};

// The header line of the tsv format, with its LF.
void AppendTsvHeader(std::string& out);

// A field of the tsv format, escaped.   "a\tb" → "a\\tb";  "C:\\x" → "C:\\\\x"
void AppendTsvField(std::string& out, std::string_view field);

// A JSON string of `text`, quotes included, escaped as said above.
//   a"b → "a\"b";  tab → "\t";  0x01 → "\u0001";  é (C3 A9) kept;  FF → U+FFFD
void AppendJsonString(std::string& out, std::string_view text);

// The row of `row` in `format` (Tsv or Json), with its LF.
void AppendRow(std::string& out, const Row& row, Format format, bool exact);

// The result text without the sign position: "58.44", "-2.5", "1E-07";
// the round-trip text with `exact`.
std::string_view ResultText(char (&buffer)[32], float value, bool exact);

}  // namespace zelk::batch
