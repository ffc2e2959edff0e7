#include "console/line_entry.h"

#include "console/line_entry_core.h"

namespace zelk {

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
