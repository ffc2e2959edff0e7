#pragma once
// The formula evaluator: the value of one console line.

#include <optional>
#include <string_view>

#include "elements/element_table.h"
#include "runtime/print_surface.h"

namespace zelk {

// The messages the evaluator prints, one line each.
inline constexpr std::string_view kErrSymbolUsage = "Formula ERR  (Symbol usage)";
inline constexpr std::string_view kErrParenUsage = "Formula ERR  (Paren usage)";
inline constexpr std::string_view kErrUnknownElement = "Formula ERR  (Unknown element)";
inline constexpr std::string_view kErrElementName = "Formula ERR  (Element name)";
inline constexpr std::string_view kErrDivisionByZero = "Formula ERR  (Division by zero)";
inline constexpr std::string_view kErrOverflow = "Formula ERR  (Overflow)";

struct ElementSource {
    const ElementTable& table;
    int count;  // rows 1..count are valid
};

// Evaluates `text` with `running` as the top-level running value (at the
// console, LastValue). The rules, by the class of the first character:
//   +    the rest, from 0, added to the running value       "+H2O" → P + 18.015
//   0-9  a number; a coefficient up to the first "+"; a sum  "2H2O" → 36.03, "18" → 18
//   (    a group up to the last ")", with an optional count  "Ca(OH)2" → 74.092
//   A-Z  an element, its count, plus the rest (from 0)       "NaCl" → 58.44
//   * / - one step on the running value with the number after it   "*2" → 2P
//   )    "Paren usage";  a-z ` {  "Element name";  other characters: no change.
// A fault prints one message and makes the part it stands in count as 0; the
// enclosing parts go on. Every store into `running` is rounded to single
// precision, at whatever depth it happens. A value that would not fit
// (single precision for `running`, double elsewhere) is an "Overflow"
// fault, a division by 0 a "Division by zero" fault, so no result is ever
// infinite or NaN. Returns the final running value, or nothing when the
// top-level part itself stopped on a fault.
//
// The evaluation keeps its pending work in storage of its thread that is
// reused from line to line, not on the call stack: a line of any length or
// nesting depth is safe, and a usual line allocates nothing. Time is linear
// in the length of the line, apart from a binary search per part.
std::optional<double> Engine(std::string_view text, float& running, ElementSource elements, PrintSurface& surface);

}  // namespace zelk
