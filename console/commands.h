#pragma once
// The command words of the console.
//
// A line is a command when, lower-cased, it begins with one of the keywords,
// tried in this order: help, clear, clr, resume, data, web, calc, edit, xchg.
// Whatever follows the keyword does not matter ("helpme", "webster", "data 1"),
// capitals do not ("HELP", "Clr"), and a blank before it makes the line a
// formula. "edit" and "xchg" take an argument: the characters after the first
// four, as typed, trimmed of blanks.

#include <optional>
#include <string>
#include <string_view>

#include "common/shared.h"
#include "runtime/print_surface.h"
#include "runtime/result.h"

namespace zelk {

enum class Keyword { None, Help, Clear, Clr, Resume, Data, Web, Calc, Edit, Xchg };

struct Recognised {
    Keyword word = Keyword::None;
    std::string argument;  // "edit" and "xchg" only
};

Recognised Recognise(std::string_view line);

// What the commands do besides loading a data file; the window does them on
// the desktop, the command-line front end says that they need it.
class CommandActions {
public:
    virtual ~CommandActions() = default;
    virtual void Help() = 0;                            // help (send F1)
    virtual void ClearConsole() = 0;                    // clear, clr: the CLR button
    virtual void ResumeConsole() = 0;                   // resume: the Resume button
    virtual void ShowElementList() = 0;                 // data: the Data button
    virtual void ShowHomePage() = 0;                    // web
    virtual void StartProgram(const std::string& commandLine) = 0;  // calc, edit
    virtual void ElementsReloaded() = 0;                // after a successful xchg: rebuild a visible list
    // Every "xchg" with a name, as soon as LoadDat has answered (before
    // ElementsReloaded): the name and what LoadDat gave, its error or the
    // count of entries (0 when the file held none). For what the window
    // tells; nothing by default.
    virtual void ElementFileRead(const std::string& /*name*/, const Result<int>& /*loaded*/) {}
};

// Recognises common.CurLine and carries the command out. Returns the code of
// the command (2 help/clear/clr/resume/data, 3 web, 4 calc, 5 edit/xchg), or
// nothing when the line is no command, or an "xchg" that loaded no entries
// (which the console then evaluates as a formula).
std::optional<int> SpellChk(Common& common, PrintSurface& surface, CommandActions& actions);

}  // namespace zelk
