#pragma once
// The formula evaluator: the value of one console line.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "elements/affine_form.h"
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
// A line of any length or nesting depth is safe: the evaluation keeps its
// pending work in storage, not on the call stack. A line of up to 256 bytes
// needs no storage beyond a few KiB of the call stack and allocates nothing;
// a longer one uses the storage of the Evaluator it is given, which keeps it
// from line to line. Time is linear in the length of the line, apart from a
// binary search per part.
//
// Engine's work, with the value written into `value` and true returned
// when the line completed: Engine is an inline wrapper around it, so that
// its optional is made where it is used. (Returned from a function that is
// not inlined, the optional goes through memory in a way that stalls the
// processor on every line.) Without an Evaluator, a line longer than 256
// bytes gets storage of its own, made and given back for that line.
class Evaluator;
bool EngineRun(std::string_view text, float& running, ElementSource elements, PrintSurface& surface, double& value);
bool EngineRun(std::string_view text, float& running, ElementSource elements, PrintSurface& surface, double& value,
               Evaluator& evaluator);
inline std::optional<double> Engine(std::string_view text, float& running, ElementSource elements,
                                    PrintSurface& surface)
{
    double value = 0.0;
    if (!EngineRun(text, running, elements, surface, value))
        return std::nullopt;
    return value;
}
inline std::optional<double> Engine(std::string_view text, float& running, ElementSource elements,
                                    PrintSurface& surface, Evaluator& evaluator)
{
    double value = 0.0;
    if (!EngineRun(text, running, elements, surface, value, evaluator))
        return std::nullopt;
    return value;
}

// What an evaluation tells beside its value, each part only when asked for.
// The values, the running value and the messages are those of the plain
// Engine above, bit for bit, and the plain Engine does none of this work.
struct EngineTrace {
    // Asked for: the composition is carried beside every value. `form` is
    // on entry the form of `running` (a known constant 0 for a running value
    // of 0 with nothing behind it, Unknown() when its composition is not
    // known) and on return the form of the running value the evaluation left,
    // stored wherever the value was, also where a part stopped on a fault. A
    // part that counts as 0 after a fault has the empty form. The composition
    // of the line's result is ResultForm().
    bool composition = false;
    AffineForm form;

    // Asked for: how far the evaluation read the line. `unreadColumn` is the
    // 1-based column (a byte count, like the text) of the first byte of the
    // line that no part of the evaluation read, or 0 when every byte was
    // read. A part reads its own tokens (a symbol, a count, an operator and
    // the number after it, "(" and the ")" that closes it, a "+" that joins
    // parts) and hands the rest to the parts it evaluates; what is left when
    // a part ends is unread: the rest after a character no rule takes
    // (a blank, "[", a non-ASCII byte), the text after an operator's number,
    // the rest of a part that stopped on a fault.
    //   "CuSO4+5H2O" → 0;  "2 H2O" → 2;  "K4[Fe(CN)6]" → 3;  "H2O NaCl" → 4;
    //   "*2H2O" → 3;  "Ca(OH)2 " → 8 (a trailing blank is not read either)
    bool reach = false;
    std::size_t unreadColumn = 0;

    // The composition of the value Engine returned: the form of the running
    // value when the line completed, the empty form when its top-level part
    // stopped on a fault (the result then counts as 0).
    AffineForm ResultForm(const std::optional<double>& value) const { return value ? form : AffineForm(); }
};

bool EngineRun(std::string_view text, float& running, ElementSource elements, PrintSurface& surface,
               EngineTrace& trace, double& value);
bool EngineRun(std::string_view text, float& running, ElementSource elements, PrintSurface& surface,
               EngineTrace& trace, double& value, Evaluator& evaluator);
inline std::optional<double> Engine(std::string_view text, float& running, ElementSource elements,
                                    PrintSurface& surface, EngineTrace& trace)
{
    double value = 0.0;
    if (!EngineRun(text, running, elements, surface, trace, value))
        return std::nullopt;
    return value;
}
inline std::optional<double> Engine(std::string_view text, float& running, ElementSource elements,
                                    PrintSurface& surface, EngineTrace& trace, Evaluator& evaluator)
{
    double value = 0.0;
    if (!EngineRun(text, running, elements, surface, trace, value, evaluator))
        return std::nullopt;
    return value;
}

// The storage an evaluation of a long line works in, kept from line to line
// by whoever evaluates lines one after another (a session of zelk-cli, the
// window), so that such lines allocate nothing once it has grown to what they
// need; what one very deep or very long line made it grow to is given back
// after that line. It holds nothing until a line needs it. One evaluation
// borrows it at a time: an evaluation started while another prints (from a
// print surface) finds it lent and makes storage of its own. Not for use by
// two threads at once.
class Evaluator {
public:
    Evaluator();
    ~Evaluator();
    Evaluator(const Evaluator&) = delete;
    Evaluator& operator=(const Evaluator&) = delete;

    struct Storage;  // defined with the evaluation

private:
    friend bool EngineRun(std::string_view, float&, ElementSource, PrintSurface&, double&, Evaluator&);
    friend bool EngineRun(std::string_view, float&, ElementSource, PrintSurface&, EngineTrace&, double&, Evaluator&);
    std::unique_ptr<Storage> storage_;
};

}  // namespace zelk
