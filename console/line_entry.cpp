#include "console/line_entry.h"

#include "formula/engine.h"
#include "runtime/text.h"

namespace zelk {

float EvaluateCurLine(Common& common, PrintSurface& surface)
{
    std::optional<double> value =
        Engine(common.CurLine, common.LastValue, {common.ElemDat, common.ElemCount}, surface);
    // The top-level running value is single precision, so the value already fits.
    common.LastValue = static_cast<float>(value.value_or(0.0));
    return common.LastValue;
}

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

EnterOutcome PressEnter(ConsoleText& console, Common& common, PrintSurface& surface, CommandActions& actions)
{
    if (console.IsEmpty())
        return EnterOutcome::Nothing;
    common.CurLine = console.LineBeforeCaret();
    console.CutAtCaret();
    if (SpellChk(common, surface, actions).value_or(0) != 0)
        return EnterOutcome::Command;
    const float value = EvaluateCurLine(common, surface);
    console.AppendAndPlaceCaretAtEnd("\r\n" + ResultLine(value));
    return EnterOutcome::Evaluated;
}

}  // namespace zelk
