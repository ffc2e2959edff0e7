#include "batch/session.h"

#include "formula/tokens.h"

namespace zelk::batch {
namespace {

// A line buffer larger than this is given back after its line, so that one
// long line does not hold its memory for the rest of the run.
constexpr std::size_t kKeepLineBuffer = 1 << 20;

}  // namespace

bool MayBeCommand(std::string_view line)
{
    // The keywords of Recognise, grouped by their first letter.
    static constexpr std::string_view kWords[] = {"help", "clear", "clr", "resume", "data",
                                                  "web", "calc", "edit", "xchg"};
    if (line.size() < 3)
        return false;
    switch (line.front() | 0x20) {
    case 'h': case 'c': case 'r': case 'd': case 'w': case 'e': case 'x': break;
    default: return false;
    }
    for (std::string_view word : kWords) {
        if (line.size() < word.size())
            continue;
        std::size_t i = 0;
        while (i < word.size() && (line[i] == word[i] || (line[i] >= 'A' && line[i] <= 'Z' && (line[i] | 0x20) == word[i])))
            ++i;
        if (i == word.size())
            return true;
    }
    return false;
}

LineKind KindOf(std::string_view line)
{
    if (!MayBeCommand(line))
        return LineKind::Formula;
    const Recognised r = Recognise(line);
    if (r.word == Keyword::None)
        return LineKind::Formula;
    if (r.word == Keyword::Xchg)
        return line.size() == 4 ? LineKind::Formula : LineKind::Reload;
    return LineKind::Command;
}

bool ReadsPrevious(std::string_view formula)
{
    switch (judge(formula)) {
    case ClsNum:
    case ClsUpper:
    case ClsLower:
    case ClsClose: return false;
    default: return true;
    }
}

void Session::Surface::Print(std::string_view line)
{
    ++s_.formulaMessages_;
    s_.messages_->append(line);
    s_.messages_->push_back('\n');
}

void Session::NoDesktop::Say(std::string_view word)
{
    std::string& m = *s_.messages_;
    m += "zelk-cli: \"";
    m += word;
    m += "\" needs the desktop window (zelk)\n";
}

void Session::Line(std::string_view line)
{
    common_.CurLine.assign(line);
    Current();
}

void Session::Line(std::string&& line)
{
    common_.CurLine.swap(line);
    Current();
}

void Session::Current()
{
    // A command word writes no result line.
    if (!MayBeCommand(common_.CurLine) || SpellChk(common_, surface_, actions_).value_or(0) == 0)
        AppendResult(*results_, EvaluateCurLine(common_, surface_));
    if (common_.CurLine.capacity() > kKeepLineBuffer)
        std::string().swap(common_.CurLine);
}

}  // namespace zelk::batch
