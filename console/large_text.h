#pragma once
// Large texts in the console's text area: a Resume or a paste of millions of
// characters, and lines of many thousand characters.
//
// The text widget lays out a line with word wrapping in time that grows with
// the square of its length when the line has no blank to break at (a line of
// 200,000 characters took 6 s, 400,000 more than 20 s), and the layout runs
// on every edit of that line. WrapGuard gives the widget a cheaper layout
// while the console holds a line of more than kLongLine characters:
//   - it wraps anywhere, which lays out in linear time;
//   - the console's font is laid out without the optional font shaping and
//     kerning (CheaperLayoutFont, desktop/fonts.h), which takes a third to a
//     half off the layout of a long line;
//   - the layout of each long line is kept (QTextLayout::setCacheEnabled):
//     the widget otherwise forgets it after laying the line out and works
//     through the whole line again at every paint, a caret blink included
//     (a line of 5 MB: 250 ms a blink).
// Back to wrapping at word boundaries with the usual font once no such line
// is left. The text itself is never changed.
//
// Showing a long line without wrapping (QTextOption::NoWrap, one row and a
// horizontal scroll bar) or wrapping it only at its line breaks (ManualWrap)
// costs more, and is unsafe for the longest lines: the text layout analyses
// the line's breaks and graphemes and walks every character of it in every
// wrap mode, and then each paint draws the whole row, whatever the viewport
// shows (a Resume of a line of 400 KB: 73 ms against 46 wrapping anywhere, a
// caret blink about 20 ms); a row beyond about 2.5 million characters is
// wider than the layout's fixed-point widths hold (2^25 pixels), and its
// scroll range and glyph places wrap around (bench/wrap_mode_speed.sh).
// Painting only the part of the row in view takes about an eighth off the
// Resume, at the price of painting the console in place of the widget.
//
// LargeText puts a big text in in steps that keep the event loop turning, so
// a quit signal or a close is served while it runs, and then takes the text
// it replaces away in steps too; Escape cancels it while its text goes in.
// The widget still lays a line out in one go, in time that grows with the
// line's length, and the event loop waits for it: a Resume, a paste or an
// edit of the console (a key, a cut, a drag that moves text, an input
// method's commit, a control character of the context menu; those that join
// two lines among them) that would make a line longer than
// kMaxLineCharacters is refused instead, and a drag of a selection whose
// removal would make one copies only.

#include <optional>
#include <string>

#include <QElapsedTimer>
#include <QFont>
#include <QObject>
#include <QString>
#include <QTextOption>
#include <QTimer>

#include "console/line_limits.h"
#include "console/text_area.h"

namespace zelk {

// A line longer than this (in UTF-16 units) takes the cheaper layout.
inline constexpr qsizetype kLongLine = 10'000;

// Texts of more characters than this go in stepwise; smaller ones at once.
// It is what one step puts in at least: every text of more than one step
// goes in the same way (a text put in at once costs less a character than
// one put in steps, so a single bound far above a step made texts just above
// it look dearer than the texts below it).
inline constexpr qsizetype kStepwiseText = qsizetype{256} * 1024;

class WrapGuard : public QObject {
    Q_OBJECT

public:
    explicit WrapGuard(TextArea& area);

    // Before `incoming` goes in at the caret: takes the cheaper layout at once
    // when it makes a long line, so the insert itself is laid out so.
    void Prepare(QStringView incoming);
    // The cheaper layout is in use.
    bool WrapsAnywhere() const { return anywhere_; }

private:
    void Changed(int position, int removed, int added);
    void Rescan();
    void SetAnywhere(bool anywhere);

    TextArea& area_;
    QTextOption::WrapMode usual_;
    QFont usualFont_;
    QTimer rescan_;
    bool anywhere_ = false;
};

class LargeText : public QObject {
    Q_OBJECT

public:
    explicit LargeText(TextArea& area, QObject* parent = nullptr);
    ~LargeText() override;
    LargeText(const LargeText&) = delete;
    LargeText& operator=(const LargeText&) = delete;

    // Replaces the whole console by `widgetText` (converted for the widget:
    // ToWidgetText), the caret at the end; a big text goes in stepwise.
    void ReplaceAll(QString widgetText);
    // Replaces the selection by `text` (or inserts it at the caret), the caret
    // after it; a big text goes in stepwise. Gives why the text was refused
    // (the console would grow beyond kMaxConsoleCharacters, or a line of it
    // beyond kMaxLineCharacters), or empty.
    QString ReplaceSelection(const QString& text);

    // A stepwise load is under way: the window takes no input but Escape.
    bool Loading() const { return loading_; }
    // The load has put all of its text in and is taking away the text it
    // replaces: it can no longer be cancelled, and runs to its end.
    bool Removing() const { return loading_ && removing_; }
    // Ends a load under way, removing what it put in: the console is as it
    // was before it. A load that is already taking the replaced text away
    // takes the rest of it away at once instead.
    void Cancel();
    // The console's text as a save at closing takes it (UTF-8, CR LF): a load
    // still putting its text in is cancelled first, so the console is the one
    // before it; a load taking the replaced text away gives the console as it
    // will be, without waiting for the rest of the removal. Never half a
    // text. Its bytes are made a piece at a time, as the save writes them.
    ConsolePieces TextToSave();

    WrapGuard& Wrap() { return wrap_; }

signals:
    // A stepwise load has ended: completed, or cancelled (Escape, a close).
    void finished(bool completed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Start(int from, int to, QString text);
    void Step();
    void PutIn(const QElapsedTimer& elapsed);
    qsizetype FirstPiece() const;
    bool TakeAway(const QElapsedTimer* step);
    void End(bool completed);

    TextArea& area_;
    WrapGuard wrap_;
    QTimer step_;
    bool loading_ = false;
    bool removing_ = false;  // all of text_ is in; [from_, removeEnd_) goes
    bool cursorSet_ = false;
    QString text_;          // the text being put in, LF line breaks, after lead_
    int lead_ = 0;          // 1 when a line break of its own goes in before text_
    qsizetype rest_ = 0;    // text_ before this is not yet put in (it goes in from its end)
    qsizetype putIn_ = 0;   // characters put in at to_, the lead included
    int from_ = 0;          // the range it replaces, in the text before
    int to_ = 0;
    int removeEnd_ = 0;     // the end of what is left to take away
    int caretBefore_ = 0;
    int anchorBefore_ = 0;
};

}  // namespace zelk
