/*
 * Carries a console line from Enter to its printed result. PressEnter cuts the console at the
 * caret and offers the line to SpellChk; a line that is no command goes through Engine, and its
 * value is appended as a result line. Common carries the state between lines: LastValue feeds the
 * next evaluation, and LastComposition is kept in step with it.
 */
#include "console/line_entry.h"

#include <utility>

#include "formula/engine.h"
#include "runtime/text.h"

namespace zelk {

float EvaluateCurLine(Common& common, PrintSurface& surface, Evaluator& evaluator, std::size_t* unreadColumn)
{
    return EvaluateLine(common, common.CurLine, surface, evaluator, unreadColumn);
}

// With the composition or the unread column, or a known composition to forget.
float EvaluateLineTraced(Common& common, std::string_view line, PrintSurface& surface, Evaluator& evaluator,
                         std::size_t* unreadColumn)
{
    const ElementSource elements{common.ElemDat, common.ElemCount};
    // Stays empty when the line gives no value; LastValue then becomes 0, not the earlier result.
    std::optional<double> value;
    if (common.KeepComposition || unreadColumn != nullptr) {
        EngineTrace trace;
        trace.composition = common.KeepComposition;
        trace.reach = unreadColumn != nullptr;
        // Engine gets the earlier result's form along with LastValue; ResultForm fills the
        // moved-from member again below.
        if (trace.composition)
            trace.form = std::move(common.LastComposition);
        value = Engine(line, common.LastValue, elements, surface, trace, evaluator);
        if (trace.composition)
            common.LastComposition = trace.ResultForm(value);
        if (unreadColumn != nullptr)
            *unreadColumn = trace.unreadColumn;
    } else {
        value = Engine(line, common.LastValue, elements, surface, evaluator);
    }
    // With tracing off, a form left from an earlier line would no longer belong to the new
    // LastValue.
    if (!common.KeepComposition && common.LastComposition.known())
        common.LastComposition = AffineForm::Unknown();
    // The top-level running value is single precision, so the value already fits.
    common.LastValue = static_cast<float>(value.value_or(0.0));
    return common.LastValue;
}

// Returns the length written: for 18, "= " and StrShown's " 18" make 5.
std::size_t ResultLineTo(char* out, float value)
{
    out[0] = '=';
    out[1] = ' ';
    return 2 + StrShown(out + 2, value);
}

std::string ResultLine(float value)
{
    char line[kResultLineCapacity];
    return {line, ResultLineTo(line, value)};
}

namespace {

// The print surface of an evaluation whose messages are counted.
class CountingSurface final : public PrintSurface {
public:
    explicit CountingSurface(PrintSurface& surface) : surface_(surface) {}
    void Print(std::string_view line) override
    {
        printed = true;
        surface_.Print(line);
    }
    void Cls() override { surface_.Cls(); }
    bool printed = false;

private:
    PrintSurface& surface_;
};

}  // namespace

EnterOutcome PressEnter(ConsoleText& console, Common& common, PrintSurface& surface, CommandActions& actions,
                        Evaluator& evaluator, EnterReport* report)
{
    if (console.IsEmpty())
        return EnterOutcome::Nothing;
    common.CurLine = console.LineBeforeCaret();
    console.CutAtCaret();
    // An empty result counts as 0, so the line is evaluated. A command leaves the report untouched
    // and appends no result here.
    if (SpellChk(common, surface, actions).value_or(0) != 0)
        return EnterOutcome::Command;
    float value = 0.0F;
    if (report != nullptr) {
        CountingSurface counting(surface);
        value = EvaluateCurLine(common, counting, evaluator, &report->unreadColumn);
        report->printed = counting.printed;
    } else {
        value = EvaluateCurLine(common, surface, evaluator);
    }
    // No line break follows the result: "H2O" becomes "H2O\r\n=  18" with the caret after the 8.
    console.AppendAndPlaceCaretAtEnd("\r\n" + ResultLine(value));
    return EnterOutcome::Evaluated;
}

}  // namespace zelk
