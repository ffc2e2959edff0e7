#pragma once
// One line of a batch run, the way the console answers it: a command word
// is carried out (those that need the desktop say so), any other line is
// evaluated with the previous result carried over and gets its answer.
// Answers and messages are appended to text buffers, one line each.
//
// The answer of a line depends on the format: the console's result line
// ("=  18.015"), a tab-separated row or a JSON object with the composition
// (see rows.h; the caller sets Common::KeepComposition for those). A
// message names the input and the line it comes from:
//   zelk-cli: -:3: Formula ERR  (Paren usage)
//   zelk-cli: data.txt:7: not read past column 5      (--strict, "CuSO4·5H2O")

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/presentation.h"
#include "common/shared.h"
#include "console/commands.h"
#include "console/line_entry.h"
#include "formula/composition.h"
#include "runtime/print_surface.h"

namespace zelk::batch {

// The result line of the text format: "= ", the number, LF.
void AppendResult(std::string& out, float value, bool exact);
// The most a result line takes ("= ", the number, the line end).
inline constexpr std::size_t kLongestResult = 2 + kStrCapacity + 1;

namespace detail {
// The first three bytes of a line that is not empty, each with the bit 0x20
// set (a capital made small), the first in the lowest byte; a shorter line
// repeats its last byte. Those of a command word are its first letters.
constexpr std::uint32_t Head(std::string_view line)
{
    const auto at = [line](std::size_t i) {
        return std::uint32_t{static_cast<unsigned char>(line[std::min(i, line.size() - 1)])};
    };
    return (at(0) | at(1) << 8 | at(2) << 16) | 0x202020U;
}
inline constexpr std::array<std::string_view, 9> kWords = {"help", "clear", "clr",  "calc", "resume",
                                                           "data", "web",   "edit", "xchg"};
// Whether `head` is that of one of kWords: compared with each, without a branch.
template <std::size_t... I>
constexpr bool WordHead(std::uint32_t head, std::index_sequence<I...> /*words*/)
{
    return ((static_cast<int>(head == Head(kWords[I]))) | ...) != 0;
}
bool Recognised(std::string_view line);  // Recognise tells a command word, out of line
}  // namespace detail

// Whether a line begins with a command word, as Recognise tells, without
// its lower-cased copy for most lines: formulas fail at the test of their
// first three bytes, which has no branch. A test letter by letter guessed
// wrong about once a formula line ("H2O", "Cl2"): zelk-cli with one job
// took 7 % longer on the plain corpus, 3 % on hydrates (Recognise, 18 %).
inline bool MayBeCommand(std::string_view line)
{
    return !line.empty() && detail::WordHead(detail::Head(line), std::make_index_sequence<detail::kWords.size()>()) &&
           detail::Recognised(line);
}

enum class LineKind {
    Formula,  // evaluated (this includes "xchg" alone)
    Command,  // a command word that leaves the result and the table alone
    Reload,   // "xchg" with an argument: may change the element table
};
LineKind KindOf(std::string_view line);
// Whether KindOf tells LineKind::Reload, told by the first byte for all but
// the lines that begin with an x: the runs of several jobs ask it of every
// line, and it is rarely so.
inline bool IsReload(std::string_view line)
{
    return !line.empty() && (line.front() | 0x20) == 'x' && KindOf(line) == LineKind::Reload;
}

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
    Session(Common& common, const Presentation& show)
        : common_(common), show_(show), surface_(*this), actions_(*this)
    {
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Where the answers and the messages of the next lines go.
    void Target(std::string& results, std::string& messages)
    {
        results_ = &results;
        messages_ = &messages;
    }

    // Lets the session hold back the result lines of the usual formula
    // lines, up to kHeld of them, and write them together: the text of a
    // result then no longer waits for the evaluation of its line, nor the
    // next lines for the text (zelk-cli with one job took 9-11 % longer
    // writing each at once). A caller that allows it calls Settle before it
    // reads, writes out or appends to the results itself. The room for the
    // held lines is taken when each is held, so Settle needs no memory.
    void HoldResults() { hold_ = true; }
    static constexpr std::size_t kHeld = 64;
    // Writes the held result lines.
    void Settle()
    {
        if (held_ != 0)
            WriteHeld();
    }

    // The next line is line `linesBefore` + 1 of the input.
    void Seek(std::uint64_t linesBefore) { line_ = linesBefore; }

    // One line, without its line end: a formula line is evaluated where it
    // is, only a command word's line is copied into CurLine (where the
    // commands read it).
    void Line(std::string_view line);

    // Formula messages printed and --strict reports made so far (what the
    // exit status counts; the "needs the desktop" notes do not count).
    std::int64_t FormulaMessages() const { return formulaMessages_; }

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

    void Hold(float value);
    void WriteHeld();
    // A message of the current line: on the messages output with its
    // place, and into the line's row.
    void Message(std::string_view text);

    Common& common_;
    const Presentation& show_;
    Surface surface_;
    NoDesktop actions_;
    Evaluator evaluator_;  // the storage of a long line's evaluation, from line to line
    std::string* results_ = nullptr;
    std::string* messages_ = nullptr;
    std::uint64_t line_ = 0;  // the number of the current line in the input
    std::vector<std::string> lineMessages_;  // of the current line, for its row
    CompositionView view_;                   // the composition of the current row, its storage kept
    std::size_t lineMessageCount_ = 0;
    std::int64_t formulaMessages_ = 0;
    std::array<float, kHeld> heldValues_{};
    std::size_t held_ = 0;
    bool hold_ = false;
};

}  // namespace zelk::batch
