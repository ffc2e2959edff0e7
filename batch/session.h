#pragma once
// One line of a batch run, the way the console answers it: a command word
// is carried out (those that need the desktop say so), any other line is
// evaluated with the previous result carried over and gets its result line.
// Result lines and messages are appended to text buffers, one line each.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/shared.h"
#include "console/commands.h"
#include "console/line_entry.h"
#include "runtime/print_surface.h"

namespace zelk::batch {

// The one place that writes a result line: "= ", the number, LF.
inline void AppendResult(std::string& out, float value)
{
    char line[kResultLineCapacity + 1];
    std::size_t n = ResultLineTo(line, value);
    line[n++] = '\n';
    out.append(line, n);
}

// Whether a line begins with a command word, as Recognise tells, without
// its lower-cased copy: most lines are formulas and fail at the first or
// second byte ("H2O", "2H2O", "*2"; "Cl2" and "Ca" at the second or third).
bool MayBeCommand(std::string_view line);

enum class LineKind {
    Formula,  // evaluated (this includes "xchg" alone)
    Command,  // a command word that leaves the result and the table alone
    Reload,   // "xchg" with an argument: may change the element table
};
LineKind KindOf(std::string_view line);

// Whether a formula line reads the running value it starts with, judged by
// its first character. A line that begins with a digit or point, a capital,
// a small letter, ` { or ")" does not: its result and its messages are the
// same whatever the previous result was (an element stores 0 into the
// running value before it reads on; a number's parts start from 0; the
// others stop on a fault). Every other line does: + * / - act on it, a
// group "(A)" evaluates A with it, and an empty line or one that begins
// with a blank or another character leaves it as it is.
bool ReadsPrevious(std::string_view formula);

class Session {
public:
    explicit Session(Common& common) : common_(common), surface_(*this), actions_(*this) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Where the result lines and the messages of the next lines go.
    void Target(std::string& results, std::string& messages)
    {
        results_ = &results;
        messages_ = &messages;
    }

    // One line, without its line end. The second form takes the line's
    // buffer over (for a long line, which is then not copied).
    void Line(std::string_view line);
    void Line(std::string&& line);

    // Formula messages printed so far (what the exit status counts; the
    // "needs the desktop" notes are not formula messages).
    std::int64_t FormulaMessages() const { return formulaMessages_; }
    void ResetCounts() { formulaMessages_ = 0; }
    Common& State() { return common_; }

private:
    class Surface : public PrintSurface {
    public:
        explicit Surface(Session& s) : s_(s) {}
        void Print(std::string_view line) override;
        // Lines already written cannot be taken back.
        void Cls() override {}

    private:
        Session& s_;
    };
    // The command words that act on the desktop cannot be carried out here.
    class NoDesktop : public CommandActions {
    public:
        explicit NoDesktop(Session& s) : s_(s) {}
        void Help() override { Say("help"); }
        void ClearConsole() override { Say("clear"); }
        void ResumeConsole() override { Say("resume"); }
        void ShowElementList() override { Say("data"); }
        void ShowHomePage() override { Say("web"); }
        void StartProgram(const std::string& commandLine) override
        {
            Say(commandLine.rfind("calc", 0) == 0 ? "calc" : "edit");
        }
        void ElementsReloaded() override {}

    private:
        void Say(std::string_view word);
        Session& s_;
    };

    void Current();

    Common& common_;
    Surface surface_;
    NoDesktop actions_;
    std::string* results_ = nullptr;
    std::string* messages_ = nullptr;
    std::int64_t formulaMessages_ = 0;
};

}  // namespace zelk::batch
