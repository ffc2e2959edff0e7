#include "batch/session.h"

#include "formula/tokens.h"

namespace zelk::batch {
namespace {

// A line buffer larger than this is given back after its line, so that one
// long line does not hold its memory for the rest of the run.
constexpr std::size_t kKeepLineBuffer = 1 << 20;

}  // namespace

namespace {

// Whether `line` begins with `word` (small letters), capitals in the line
// counting as small ones.
bool BeginsWith(std::string_view line, std::string_view word)
{
    if (line.size() < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = line[i];
        if (c != word[i] && !(c >= 'A' && c <= 'Z' && static_cast<char>(c | 0x20) == word[i]))
            return false;
    }
    return true;
}

}  // namespace

bool MayBeCommand(std::string_view line)
{
    // The keywords of Recognise, by their first letter.
    if (line.size() < 3)
        return false;
    switch (line.front() | 0x20) {
    case 'h': return BeginsWith(line, "help");
    case 'c': return BeginsWith(line, "clear") || BeginsWith(line, "clr") || BeginsWith(line, "calc");
    case 'r': return BeginsWith(line, "resume");
    case 'd': return BeginsWith(line, "data");
    case 'w': return BeginsWith(line, "web");
    case 'e': return BeginsWith(line, "edit");
    case 'x': return BeginsWith(line, "xchg");
    default: return false;
    }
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
