#include "console/large_text.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include "console/text_area.h"
#include "desktop/fonts.h"

namespace zelk {

namespace {

// Characters put in between two turns of the event loop, at least: a piece
// goes on to the start of the line it reaches, so that a long line goes in
// whole (laid out once, not once for every piece of it).
constexpr qsizetype kStepCharacters = kStepwiseText;
// A step goes on with more pieces while it has taken less than this.
constexpr qint64 kStepMilliseconds = 20;

// The longest run of characters without a line break in `text`; `start` is
// added to the first run (the part of the line the text goes into).
qsizetype LongestLine(QStringView text, qsizetype start)
{
    qsizetype longest = 0;
    qsizetype run = start;
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator) {
            longest = std::max(longest, run);
            run = 0;
        } else {
            ++run;
        }
    }
    return std::max(longest, run);
}

// The object belongs to the window `root` (a control, an action of its
// menu).
bool Within(const QObject* object, const QObject* root)
{
    for (; object != nullptr; object = object->parent()) {
        if (object == root)
            return true;
    }
    return false;
}

}  // namespace

WrapGuard::WrapGuard(TextArea& area) : area_(area), usual_(area.wordWrapMode())
{
    rescan_.setSingleShot(true);
    rescan_.setInterval(0);
    connect(&rescan_, &QTimer::timeout, this, &WrapGuard::Rescan);
    connect(area.document(), &QTextDocument::contentsChange, this, &WrapGuard::Changed);
}

void WrapGuard::Prepare(QStringView incoming)
{
    const QTextCursor cursor = area_.textCursor();
    const qsizetype before = cursor.selectionStart() - cursor.block().position();
    if (LongestLine(incoming, before) > kLongLine)
        SetAnywhere(true);
}

// An insert that made a line long (typed, or put in at once) switches at
// once, and so does a removal that joined two lines into a long one; a
// removal may also have taken the last long line away, which a scan of the
// lines' lengths tells once the event loop turns. The document tells of a
// change before the widget lays it out, so a long line keeps its layout
// from its first one on.
void WrapGuard::Changed(int position, int removed, int added)
{
    const QTextDocument* document = area_.document();
    const QTextBlock last = document->findBlock(position + added);
    for (QTextBlock block = document->findBlock(position); block.isValid(); block = block.next()) {
        if (block.length() - 1 > kLongLine) {
            SetAnywhere(true);
            block.layout()->setCacheEnabled(true);
        }
        if (block == last)
            break;
    }
    if (anywhere_ && removed > 0)
        rescan_.start();
}

void WrapGuard::Rescan()
{
    for (QTextBlock block = area_.document()->firstBlock(); block.isValid(); block = block.next()) {
        if (block.length() - 1 > kLongLine)
            return;
    }
    SetAnywhere(false);
}

// The wrap mode changes first: each change lays a console of one line out
// again at once, and a long line must never be laid out wrapping at word
// boundaries.
void WrapGuard::SetAnywhere(bool anywhere)
{
    if (anywhere == anywhere_)
        return;
    anywhere_ = anywhere;
    area_.setWordWrapMode(anywhere ? QTextOption::WrapAnywhere : usual_);
    if (anywhere) {
        usualFont_ = area_.font();
        area_.setFont(CheaperLayoutFont(usualFont_));
    } else {
        // At the size a zoom has given it meanwhile.
        QFont usual = usualFont_;
        usual.setPointSizeF(area_.font().pointSizeF());
        area_.setFont(usual);
    }
}

LargeText::LargeText(TextArea& area, QObject* parent) : QObject(parent), area_(area), wrap_(area)
{
    step_.setSingleShot(true);
    step_.setInterval(0);
    connect(&step_, &QTimer::timeout, this, &LargeText::Step);
}

LargeText::~LargeText()
{
    if (cursorSet_)
        QGuiApplication::restoreOverrideCursor();
}

void LargeText::ReplaceAll(QString widgetText)
{
    Cancel();
    if (widgetText.size() <= kStepwiseText) {
        QTextCursor all = area_.textCursor();
        all.setPosition(0);
        area_.setTextCursor(all);
        wrap_.Prepare(widgetText);
        area_.ReplaceAllWidgetText(widgetText);  // one undoable edit, within the text area's undo bound
        return;
    }
    Start(0, area_.document()->characterCount() - 1, std::move(widgetText));
}

QString LargeText::ReplaceSelection(const QString& text)
{
    Cancel();
    const QTextCursor cursor = area_.textCursor();
    const qsizetype selected = cursor.selectionEnd() - cursor.selectionStart();
    const qsizetype after = area_.document()->characterCount() - 1 - selected + text.size();
    if (after > kMaxConsoleCharacters) {
        return RefusalToPasteSize(after);
    }
    // The text joins the line the selection begins in and the one it ends in.
    if (const std::optional<LongLine> line =
            FindLongLineAfterEdit(*area_.document(), cursor.selectionStart(), cursor.selectionEnd(), text)) {
        return RefusalToPaste(*line);
    }
    if (text.size() <= kStepwiseText) {
        wrap_.Prepare(text);
        area_.SetSelText(text);
        return {};
    }
    Start(cursor.selectionStart(), cursor.selectionEnd(), ToWidgetText(QStringView(text)));
    return {};
}

// The new text goes in behind the range it replaces, piece by piece, and the
// range is taken away at the end: until then the text before is whole, so a
// cancel only removes what was put in. The pieces go in from the last to the
// first, each at the same place, right behind the range: the document keeps
// its lines and runs of text in balanced trees that every line put in walks
// several times, and the walks to the end of a run of lines just appended
// grow longer than those to its start (100 MB put in from the first piece
// on: 45 ns a character by the end against 23 at the start; from the last
// piece on a tenth less in all, and the more so the bigger the text). Where
// the line the range ends in is long before the range's end, the new text
// goes in after a line break of its own, put in first and taken away with
// the range: else the new text would join that line and be laid out with it
// (a long line resumed over a long line: both laid out as one, again as the
// old one goes). All the pieces and the removal are one edit block (each
// piece joins the one before), so the whole replacement is one step for
// undo.
void LargeText::Start(int from, int to, QString text)
{
    const QTextCursor caret = area_.textCursor();
    caretBefore_ = caret.position();
    anchorBefore_ = caret.anchor();
    from_ = from;
    to_ = to;
    text_ = std::move(text);
    wrap_.Prepare(text_);
    const QTextBlock last = area_.document()->findBlock(to_);
    lead_ = to_ - last.position() > kLongLine ? 1 : 0;
    rest_ = text_.size();
    putIn_ = 0;
    removing_ = false;
    loading_ = true;
    QTextCursor at(area_.document());
    at.setPosition(to_);
    area_.setTextCursor(at);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    cursorSet_ = true;
    qApp->installEventFilter(this);
    Step();
}

// All the edits of a step are one edit for the widget, which lays out what
// they changed once, as the step ends. A step that puts the last piece in
// goes on to take the replaced text away, in the same edit: a text that
// goes in in one step replaces the old one as one change, laid out once,
// as a text put in at once is (a long line resumed over a long line: else
// the old line laid out again between the two, and the new one again after
// the removal).
void LargeText::Step()
{
    if (!loading_)
        return;
    QElapsedTimer elapsed;
    elapsed.start();
    QTextCursor edit(area_.document());
    if (putIn_ == 0)
        edit.beginEditBlock();
    else
        edit.joinPreviousEditBlock();
    if (!removing_)
        PutIn(elapsed);
    const bool done = removing_ && TakeAway(&elapsed);
    edit.endEditBlock();
    if (!done) {
        step_.start();
        return;
    }
    QTextCursor cursor(area_.document());
    cursor.setPosition(from_ + static_cast<int>(text_.size()));
    area_.setTextCursor(cursor);
    area_.ensureCursorVisible();
    End(true);
}

// Puts pieces of the text in until the step has taken kStepMilliseconds,
// the last piece first, on to the removal once all of it is in. A piece
// begins at the start of the line it reaches, so that a long line goes in
// whole (laid out once, not once for every piece of it).
void LargeText::PutIn(const QElapsedTimer& elapsed)
{
    QTextCursor cursor(area_.document());
    if (putIn_ == 0 && lead_ > 0 && FirstPiece() > 0) {
        // The line break of its own goes in alone before a text of more
        // than one piece: it lays the long line it follows out again, and
        // the first piece may lay out a line of its own. A text of one piece
        // goes in with it, and with the removal, as one change.
        cursor.setPosition(to_);
        cursor.beginEditBlock();
        cursor.insertText(QStringLiteral("\n"));
        cursor.endEditBlock();
        putIn_ = lead_;
        return;
    }
    while (rest_ > 0) {
        const qsizetype begin = FirstPiece();
        cursor.setPosition(to_);
        if (putIn_ == 0) {
            cursor.beginEditBlock();
            if (lead_ > 0)
                cursor.insertText(QStringLiteral("\n"));
            putIn_ = lead_;
        } else {
            cursor.joinPreviousEditBlock();
        }
        cursor.setPosition(to_ + lead_);
        cursor.insertText(QStringView(text_).sliced(begin, rest_ - begin).toString());
        cursor.endEditBlock();
        putIn_ += rest_ - begin;
        rest_ = begin;
        if (elapsed.elapsed() >= kStepMilliseconds)
            break;
    }
    if (rest_ > 0)
        return;
    removing_ = true;
    removeEnd_ = to_ + lead_;  // the range, and the line break before the new text
}

// Where the last piece of the text not yet put in begins: the start of the
// line kStepCharacters before its end reaches, or 0.
qsizetype LargeText::FirstPiece() const
{
    const qsizetype begin = std::max<qsizetype>(rest_ - kStepCharacters, 0);
    return begin > 0 ? text_.lastIndexOf(u'\n', begin - 1) + 1 : 0;
}

// Takes the replaced range away from its start, in pieces that each go on to
// the end of the line they reach (a long line goes whole, never laid out
// again for a part of it), until the step has taken kStepMilliseconds, or
// all at once without a step; true once it is all gone. At least one piece
// goes in a step.
bool LargeText::TakeAway(const QElapsedTimer* step)
{
    QTextCursor cursor(area_.document());
    while (removeEnd_ > from_) {
        int end = removeEnd_;
        if (step != nullptr && end - from_ > kStepCharacters) {
            const QTextBlock block = area_.document()->findBlock(from_ + static_cast<int>(kStepCharacters));
            end = std::min(end, block.position() + block.length());
        }
        cursor.joinPreviousEditBlock();
        cursor.setPosition(from_);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.endEditBlock();
        removeEnd_ -= end - from_;
        if (step != nullptr && removeEnd_ > from_ && step->elapsed() >= kStepMilliseconds)
            return false;
    }
    return true;
}

void LargeText::Cancel()
{
    if (!loading_)
        return;
    step_.stop();
    if (removing_) {
        // All of the new text is in: the load ends with it.
        TakeAway(nullptr);
        Step();
        return;
    }
    if (putIn_ > 0) {
        QTextCursor cursor(area_.document());
        cursor.joinPreviousEditBlock();
        cursor.setPosition(to_);
        cursor.setPosition(to_ + static_cast<int>(putIn_), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.endEditBlock();
    }
    QTextCursor caret(area_.document());
    caret.setPosition(anchorBefore_);
    caret.setPosition(caretBefore_, QTextCursor::KeepAnchor);
    area_.setTextCursor(caret);
    End(false);
}

ConsolePieces LargeText::TextToSave()
{
    if (!Removing()) {
        Cancel();
        return ConsolePieces(area_.document()->toRawText());
    }
    QString raw = area_.document()->toRawText();
    raw.remove(from_, removeEnd_ - from_);
    return ConsolePieces(std::move(raw));
}

void LargeText::End(bool completed)
{
    loading_ = false;
    removing_ = false;
    text_ = QString();
    qApp->removeEventFilter(this);
    if (cursorSet_) {
        cursorSet_ = false;
        QGuiApplication::restoreOverrideCursor();
    }
    area_.ShowCaretLines();
    emit finished(completed);
}

// While a load runs the window takes no keys, clicks, shortcuts or drops
// (they would edit a text that is half put in); Escape cancels the load
// while its text goes in.
// A close of the window and the quit signals are no input and get through.
bool LargeText::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        break;
    default:
        return false;
    }
    if (!loading_ || !Within(watched, area_.window()))
        return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !removing_)
        Cancel();
    return true;
}

}  // namespace zelk
