#include "batch/session.h"

#include <algorithm>
#include <charconv>
#include <new>

#include "batch/rows.h"
#include "formula/composition.h"
#include "formula/tokens.h"
#include "runtime/text.h"

namespace zelk::batch {
namespace {

// A line buffer larger than this is given back after its line, so that one
// long line does not hold its memory for the rest of the run.
constexpr std::size_t kKeepLineBuffer = 1 << 20;

// Writes the result line of `value` ("= ", its text, LF) at `line`, which
// has room for kLongestResult bytes: returns its length.
std::size_t WriteResult(char* line, float value, bool exact)
{
    line[0] = '=';
    line[1] = ' ';
    std::size_t n = 2 + (exact ? StrTo(line + 2, value) : StrShown(line + 2, value));
    line[n++] = '\n';
    return n;
}

}  // namespace

bool detail::Recognised(std::string_view line) { return Recognise(line).word != Keyword::None; }

void AppendResult(std::string& out, float value, bool exact)
{
    static constexpr char kBlank[kLongestResult] = {};
    // Written where it goes: the buffer is made longer by the longest line,
    // written into and cut back (a number written elsewhere and copied is
    // read back right after its bytes were stored, which is slow).
    const std::size_t at = out.size();
    out.append(kBlank, kLongestResult);
    const std::size_t n = WriteResult(out.data() + at, value, exact);
    out.resize(at + n);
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
    const std::int16_t first = judge(formula);
    return first != ClsNum && first != ClsUpper && first != ClsLower && first != ClsClose;
}

void Session::Surface::Print(std::string_view line)
{
    ++s_.formulaMessages_;
    s_.Message(line);
}

void Session::NoDesktop::Say(std::string_view word)
{
    s_.Message("\"" + std::string(word) + "\" needs the desktop window (zelk)");
}

void Session::Message(std::string_view text)
{
    std::string& m = *messages_;
    m += "zelk-cli: ";
    m += show_.source;
    // ":LINE: ", the number written in place.
    char number[2 + 20 + 2];
    number[0] = ':';
    char* end = std::to_chars(number + 1, number + sizeof number, line_).ptr;
    *end++ = ':';
    *end++ = ' ';
    m.append(number, static_cast<std::size_t>(end - number));
    m += text;
    m.push_back('\n');
    if (show_.format != Format::Text) {
        if (lineMessageCount_ == lineMessages_.size())
            lineMessages_.emplace_back();
        lineMessages_[lineMessageCount_++].assign(text);
    }
}

void Session::Hold(float value)
{
    // The room for every held line, taken now: a lack of memory is this
    // line's, as it is without holding, and Settle needs none.
    std::string& out = *results_;
    const std::size_t need = out.size() + (held_ + 1) * kLongestResult;
    if (out.capacity() < need)
        out.reserve(std::max(need, kHeld * kLongestResult + 2 * out.size()));
    heldValues_[held_++] = value;
    if (held_ == kHeld)
        WriteHeld();
}

void Session::WriteHeld()
{
    // Written where they go, in the room Hold took: the results are made
    // longer by the longest lines once and cut back once.
    std::string& out = *results_;
    const std::size_t at = out.size();
    out.resize(at + held_ * kLongestResult);
    char* line = out.data() + at;
    for (std::size_t i = 0; i < held_; ++i)
        line += WriteResult(line, heldValues_[i], show_.exact);
    out.resize(static_cast<std::size_t>(line - out.data()));
    held_ = 0;
}

void Session::Line(std::string_view line)
{
    ++line_;
    lineMessageCount_ = 0;
    if (show_.format == Format::Text && !show_.strict && !MayBeCommand(line)) {
        // The usual line of the text format: a formula and its result line.
        const float value = EvaluateLine(common_, line, surface_, evaluator_);
        if (hold_)
            Hold(value);
        else
            AppendResult(*results_, value, show_.exact);
        if (common_.CurLine.capacity() > kKeepLineBuffer)
            std::string().swap(common_.CurLine);
        return;
    }
    // What this line writes follows the held results.
    Settle();
    // A command word writes no result line.
    bool command = false;
    if (MayBeCommand(line)) {
        if (line.data() != common_.CurLine.data())
            common_.CurLine.assign(line);
        // A reload whose file is not there is no command (SpellChk tells
        // nothing for it), and the line is evaluated.
        try {
            command = SpellChk(common_, surface_, actions_).value_or(0) != 0;
        } catch (const std::bad_alloc&) {
            if (!IsReload(line))
                throw;
            // The old table stays: the line is a formula, as for an unreadable file.
            Message("there is not enough memory to load the element data file \"" +
                    std::string(Recognise(line).argument) + "\"");
        }
    }
    float value = 0.0F;
    if (!command) {
        std::size_t unread = 0;
        value = EvaluateLine(common_, line, surface_, evaluator_, show_.strict ? &unread : nullptr);
        if (unread != 0) {
            // Columns 1 .. unread - 1 were read.
            ++formulaMessages_;
            Message("not read past column " + std::to_string(unread - 1));
        }
    }
    if (show_.format == Format::Text) {
        if (!command)
            AppendResult(*results_, value, show_.exact);
    } else {
        Row row;
        row.line = show_.linesBefore + line_;
        row.command = command;
        row.value = value;
        row.input = line;
        row.messages = lineMessages_.data();
        row.messageCount = lineMessageCount_;
        if (!command) {
            Describe(common_.LastComposition, common_.ElemDat, view_);
            row.composition = &view_;
        }
        AppendRow(*results_, row, show_.format, show_.exact);
    }
    if (common_.CurLine.capacity() > kKeepLineBuffer)
        std::string().swap(common_.CurLine);
}

}  // namespace zelk::batch
