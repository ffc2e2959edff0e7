#pragma once
// Console line entry: what the Enter key does before it inserts its own line
// break.
//
//   1. An empty console: nothing (the key only inserts its line break).
//   2. Everything from the caret on (a selection included) is discarded.
//   3. CurLine becomes the current line of what remains (CurrentLine).
//   4. A command word is carried out, and that is all.
//   5. Otherwise the line is evaluated with LastValue as its running value,
//      the result is stored into LastValue, and "\r\n= " with the number is
//      appended; the caret goes to the end.

#include <cstddef>
#include <string>
#include <string_view>

#include "common/shared.h"
#include "console/commands.h"
#include "console/console_text.h"
#include "formula/engine.h"
#include "runtime/print_surface.h"
#include "runtime/text.h"

namespace zelk {

enum class EnterOutcome { Nothing, Command, Evaluated };

// What an Enter that evaluated its line tells beside the console's text, for
// the window's notices; asking for it changes no value or message.
struct EnterReport {
    std::size_t unreadColumn = 0;  // how far the line was read: EngineTrace::unreadColumn
    bool printed = false;          // the evaluation printed a formula message
};

// `evaluator` is the storage the evaluation of a long line works in (see
// Evaluator), kept by its owner (the window, a zelk-cli session) from line
// to line.
EnterOutcome PressEnter(ConsoleText& console, Common& common, PrintSurface& surface, CommandActions& actions,
                        Evaluator& evaluator, EnterReport* report = nullptr);

// Step 5 on its own, shared by the window, the command-line front end and the
// tests: evaluates common.CurLine with LastValue as the running value, stores
// the result into LastValue (a line whose top-level part stopped on a fault
// gives 0) and returns the stored value. With common.KeepComposition set, the
// result's composition goes into LastComposition (see EngineTrace); without
// it LastComposition becomes unknown. With `unreadColumn`, that receives how
// far the evaluation read the line: the 1-based column of the first byte
// that no part read, 0 when it read every byte (EngineTrace::unreadColumn).
// Neither changes any value or message.
float EvaluateCurLine(Common& common, PrintSurface& surface, Evaluator& evaluator,
                      std::size_t* unreadColumn = nullptr);
// The same for any line, which need not be in CurLine (zelk-cli evaluates
// its lines where it read them); CurLine is left as it is. Inline: zelk-cli
// asks it of every line, and the usual one there (no composition kept, none
// left to forget, no column asked for) goes straight to the evaluator.
float EvaluateLineTraced(Common& common, std::string_view line, PrintSurface& surface, Evaluator& evaluator,
                         std::size_t* unreadColumn);
inline float EvaluateLine(Common& common, std::string_view line, PrintSurface& surface, Evaluator& evaluator,
                          std::size_t* unreadColumn = nullptr)
{
    if (common.KeepComposition || unreadColumn != nullptr || common.LastComposition.known())
        return EvaluateLineTraced(common, line, surface, evaluator, unreadColumn);
    double value = 0.0;
    const bool completed =
        EngineRun(line, common.LastValue, {common.ElemDat, common.ElemCount}, surface, value, evaluator);
    // The top-level running value is single precision, so the value already fits.
    common.LastValue = completed ? static_cast<float>(value) : 0.0F;
    return common.LastValue;
}

// The line the console appends after a formula: "= " and the value's text
// rounded to 7 significant digits (StrShown).
//   18.015 → "=  18.015";  58.44000244 → "=  58.44";  -2.5 → "= -2.5";  0 → "=  0"
std::string ResultLine(float value);

// The same line written into `out`, which must hold kResultLineCapacity
// characters; returns its length. Allocates nothing, so a caller can append
// results to a buffer it keeps.
inline constexpr std::size_t kResultLineCapacity = 2 + kStrCapacity;
std::size_t ResultLineTo(char* out, float value);

}  // namespace zelk
