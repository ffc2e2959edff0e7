#pragma once
// The console text area as line entry sees it: a text with CR LF line
// breaks and a caret. The window adapts its widget to this; the tests, the
// fuzzers and the command-line front end use StringConsole, which counts
// positions in the text's characters (bytes of UTF-8; a line break counts
// two).

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace zelk {

class ConsoleText {
public:
    virtual ~ConsoleText() = default;
    virtual bool IsEmpty() const = 0;
    // The current line (see CurrentLine) of the text before the caret, or
    // before the start of the selection.
    virtual std::string LineBeforeCaret() const = 0;
    // Discards everything from the caret (the start of the selection) on.
    virtual void CutAtCaret() = 0;
    // Appends text (whose line breaks are CR LF) and puts the caret at the end.
    virtual void AppendAndPlaceCaretAtEnd(std::string_view text) = 0;
};

// The last line of a text, by the console's rule: find the first CR, drop it
// and the one character after it (the LF of a CR LF), and repeat. So a lone
// CR also ends a line and takes the next character with it, and a lone LF is
// no line break.  "H2O\r\n=  18\r\nNaCl" → "NaCl";  "a\rxb" → "b";  "a\r" → "".
std::string_view CurrentLine(std::string_view text);

// A console held in a string: the reference model of the text area.
class StringConsole : public ConsoleText {
public:
    StringConsole() = default;
    StringConsole(std::string text, std::size_t caret) : text_(std::move(text)), caret_(caret), selLength_(0) {}

    bool IsEmpty() const override { return text_.empty(); }
    std::string Text() const { return text_; }
    std::string LineBeforeCaret() const override
    {
        return std::string(CurrentLine(std::string_view(text_).substr(0, SelStart())));
    }
    void CutAtCaret() override
    {
        text_.resize(SelStart());
        caret_ = text_.size();
        selLength_ = 0;
    }
    void AppendAndPlaceCaretAtEnd(std::string_view text) override
    {
        text_ += text;
        caret_ = text_.size();
        selLength_ = 0;
    }

    // Typing and selecting, as a user would.
    void Select(std::size_t start, std::size_t length)
    {
        caret_ = start;
        selLength_ = length;
    }
    // Inserts at the caret, replacing any selection: what a key press does.
    void Type(std::string_view s)
    {
        std::size_t start = SelStart();
        std::size_t len = std::min(selLength_, text_.size() - start);
        text_.replace(start, len, s);
        caret_ = start + s.size();
        selLength_ = 0;
    }
    std::size_t SelStart() const { return caret_ < text_.size() ? caret_ : text_.size(); }
    std::size_t Caret() const { return caret_; }

private:
    std::string text_;
    std::size_t caret_ = 0;
    std::size_t selLength_ = 0;
};

}  // namespace zelk
