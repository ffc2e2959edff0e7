#pragma once
// Which program a console command line starts, and with which arguments.
// The environment and the PATH search are injected so the mapping can be
// checked without touching the system.
//
//   "calc.exe"          the calculator: the program named by ZELK_CALC, else
//                       the first of gnome-calculator, kcalc, galculator,
//                       qalculate-gtk, mate-calc, xcalc found on PATH.
//   "notepad.exe NAME"  the text editor: the program named by ZELK_EDITOR,
//                       else the first of gnome-text-editor, gedit, kate,
//                       kwrite, mousepad, xed, pluma, featherpad on PATH.
//                       NAME becomes exactly one argument, blanks and capitals
//                       kept; an empty NAME gives no argument at all. A NAME
//                       that begins with "-" is passed as "./NAME" (the same
//                       file) so that the editor cannot take it for an option.
//
// ZELK_CALC and ZELK_EDITOR name one program, as a path or as a name looked up
// on PATH. Only the absolute folders of PATH are searched: an empty or a
// relative entry such as "." never finds a program in the working folder. The whole value is the program: it is not split at blanks and no
// shell sees it, so a value cannot add arguments or commands. An empty value
// counts as unset. A set value that names no runnable program is reported; the
// built-in list is not tried behind the user's back.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

inline constexpr const char* kCalculatorSetting = "ZELK_CALC";
inline constexpr const char* kEditorSetting = "ZELK_EDITOR";

struct LaunchEnvironment {
    // The value of an environment variable, nothing when unset.
    std::function<std::optional<std::string>(const std::string&)> getEnv;
    // The full path of a runnable program: a name with a "/" is checked as it
    // stands, a bare name is searched in the absolute folders of PATH.
    // Nothing when not found.
    std::function<std::optional<std::string>(const std::string&)> findProgram;
};

// The process environment and the PATH search of this system.
LaunchEnvironment SystemLaunchEnvironment();

// The absolute entries of a PATH value, in order, joined by ":": the empty
// and the relative entries (".", "bin", "./") are left out.
//   ".:/usr/bin::bin:/bin" → "/usr/bin:/bin";  "." → ""
std::string AbsolutePathEntries(std::string_view path);

// Keeps only the absolute entries in this process's PATH, so that no look-up
// of a program (the toolkit's own for the browser and the help file among
// them) and no program started from here finds one in the working folder.
// A PATH left with no entry is removed, as an empty PATH would name the
// working folder itself; an unset PATH stays unset (the system's default
// folders are absolute). Changes the environment: call it first thing in
// main, before any thread starts.
void KeepAbsolutePathEntries();

struct ProgramCall {
    std::string program;             // full path of the program
    std::vector<std::string> arguments;
};

struct LaunchPlan {
    std::optional<ProgramCall> call; // what to start, when something can be
    std::string message;             // why nothing can be started, otherwise
};

LaunchPlan PlanLaunch(const std::string& commandLine, const LaunchEnvironment& env);

// The calculators and editors tried in turn when no setting names one.
const std::vector<std::string>& CalculatorCandidates();
const std::vector<std::string>& EditorCandidates();

}  // namespace zelk
