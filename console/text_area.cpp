#include "console/text_area.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>

#include "console/line_limits.h"
#include "desktop/busy_cursor.h"

namespace zelk {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The character of the UTF-8 sequence that begins with `lead` (not ASCII) at
// p, stored into *out; its length in bytes, or 0 when the lead byte begins no
// valid sequence: a continuation byte, an overlong form, a surrogate, a value
// above U+10FFFF or a sequence cut short.
//   C3 A9 → U+00E9, 2;  E6 B0 B4 → U+6C34, 3;  C0 80 → 0;  ED A0 80 → 0
int DecodeSequence(const unsigned char* p, const unsigned char* end, char32_t* out)
{
    const unsigned char lead = *p;
    int length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0xC2 || lead > 0xF4)
        return 0;
    if (lead < 0xE0) {
        length = 2;
        value = lead & 0x1Fu;
        least = 0x80;
    } else if (lead < 0xF0) {
        length = 3;
        value = lead & 0x0Fu;
        least = 0x800;
    } else {
        length = 4;
        value = lead & 0x07u;
        least = 0x10000;
    }
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!IsContinuation(p[i]))
            return 0;
        value = (value << 6) | (p[i] & 0x3Fu);
    }
    if (value < least || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return 0;
    *out = value;
    return length;
}

// The key types its text in place of the selection: the widget's own test
// of a typed key (a key it takes for a move, a copy and the like has no such
// text).
bool TypesText(const QKeyEvent& key)
{
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    if (c.category() == QChar::Other_Format)
        return true;
    // Ctrl and Ctrl+Shift type nothing (Ctrl+Alt, AltGr, does).
    if (key.modifiers() == Qt::ControlModifier || key.modifiers() == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
           (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate()) || c == u'\t';
}

}  // namespace

// The bytes are decoded and the line breaks made in one pass by hand: Qt's
// decoder followed by the line-break pass takes twice as long, which on a
// Resume of 20 MB of formula lines is about a tenth of the whole Resume (110
// of some 870 ms; bench/console_text_bench.cpp, zelk_large_text_bench).
QString ToWidgetText(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        p += 3;
    // No byte gives more than one UTF-16 unit: the text never grows.
    QString out(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    char16_t* const begin = o;
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            if (b == '\r') {
                *o++ = u'\n';
                if (p < end && *p == '\n')
                    ++p;
            } else {
                *o++ = b;
            }
            continue;
        }
        char32_t c = 0;
        const int length = DecodeSequence(p, end, &c);
        if (length == 0) {
            *o++ = kReplacement;
            ++p;
        } else if (c < 0x10000) {
            *o++ = static_cast<char16_t>(c);
            p += length;
        } else {
            *o++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            p += length;
        }
    }
    out.truncate(o - begin);
    return out;
}

QString ToWidgetText(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar* o = out.data();
    QChar* const begin = o;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            *o++ = u'\n';
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            *o++ = c;
        }
    }
    out.truncate(o - begin);
    return out;
}

namespace {

// `text` as ToConsoleText's bytes: Qt's UTF-8 (which writes a lone
// surrogate as "?"), each paragraph separator's three bytes then made CR LF.
QByteArray ToConsoleBytes(QStringView text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace("\xE2\x80\xA9", "\r\n");
    return bytes;
}

}  // namespace

std::string ToConsoleText(QStringView text) { return ToConsoleBytes(text).toStdString(); }

ConsolePieces::ConsolePieces(QString text, qsizetype pieceUnits)
    : text_(std::move(text)), pieceUnits_(std::max<qsizetype>(pieceUnits, 2))
{
}

std::string_view ConsolePieces::Next()
{
    qsizetype size = std::min(pieceUnits_, text_.size() - at_);
    if (at_ + size < text_.size() && text_.at(at_ + size - 1).isHighSurrogate())
        --size;  // its low half begins the next piece
    bytes_ = ToConsoleBytes(QStringView(text_).sliced(at_, size));
    at_ += size;
    return {bytes_.constData(), static_cast<std::size_t>(bytes_.size())};
}

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent) {}

std::string TextArea::Text() const { return ToConsoleText(document()->toRawText()); }

void TextArea::SetText(std::string_view text) { SetWidgetText(ToWidgetText(text)); }

void TextArea::SetWidgetText(const QString& widgetText)
{
    const BusyCursor busy(NoteWork(document()->characterCount() + widgetText.size()));
    setPlainText(widgetText);
    moveCursor(QTextCursor::End);
    ShowCaretLines();
}

void TextArea::ReplaceAllText(std::string_view text) { ReplaceAllWidgetText(ToWidgetText(text)); }

void TextArea::ReplaceAllWidgetText(const QString& widgetText)
{
    if (document()->characterCount() - 1 > kUndoableRemoval) {
        SetWidgetText(widgetText);
        return;
    }
    const BusyCursor busy(NoteWork(document()->characterCount() + widgetText.size()));
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    if (widgetText.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(widgetText);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ShowCaretLines();
}

bool TextArea::IsEmpty() const { return document()->isEmpty(); }

qsizetype TextArea::NoteWork(qsizetype characters)
{
    if (enterWork_ >= 0)
        enterWork_ += characters;
    return characters;
}

void TextArea::SetSelText(const QString& text)
{
    QTextCursor cursor = textCursor();
    const BusyCursor busy(text.size() + cursor.selectionEnd() - cursor.selectionStart());
    cursor.insertText(ToWidgetText(text));
    setTextCursor(cursor);
    ShowCaretLines();
}

QString TextArea::SelTextForClipboard() const
{
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QChar(u'\n'));
    return text;
}

void TextArea::SelectAllText()
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(0);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

std::string TextArea::LineBeforeCaret() const
{
    const int pos = textCursor().selectionStart();
    const QTextBlock block = document()->findBlock(pos);
    const std::string before = block.text().left(pos - block.position()).toStdString();
    // A CR cannot come in through the widget's own editing, but the rule for
    // one is the console's and costs nothing to keep.
    return std::string(CurrentLine(before));
}

void TextArea::CutAtCaret()
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(cursor.selectionStart());
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    const BusyCursor busy(NoteWork(cursor.selectionEnd() - cursor.selectionStart()));
    cursor.removeSelectedText();
    setTextCursor(cursor);
}

void TextArea::AppendAndPlaceCaretAtEnd(std::string_view text)
{
    const BusyCursor busy(NoteWork(static_cast<qsizetype>(text.size())));
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(ToWidgetText(text));
    setTextCursor(cursor);
}

void TextArea::ShowCaretLines()
{
    ensureCursorVisible();
    const QTextCursor caret = textCursor();
    const QTextBlock block = caret.block();
    if (block.layout() == nullptr || block.layout()->lineCount() == 0)
        return;
    const int line = block.layout()->lineForTextPosition(caret.positionInBlock()).lineNumber();
    // The rows of layout line `n` of block `b` in the viewport, now.
    auto rows = [this](const QTextBlock& b, int n) {
        const QRectF box = BlockGeometry(b);
        return b.layout()->lineAt(n).naturalTextRect().translated(box.topLeft());
    };
    QScrollBar* bar = verticalScrollBar();
    const qreal height = viewport()->height();
    // The scroll bar counts layout lines: each step moves the text by one
    // line, and ensureCursorVisible has left the caret's line at most one
    // line off; a few steps more are a bound, never needed.
    constexpr int kSteps = 4;
    for (int step = 0; step < kSteps; ++step) {
        QRectF before;
        if (line > 0)
            before = rows(block, line - 1);
        else if (const QTextBlock previous = block.previous(); previous.isValid() && previous.layout()->lineCount() > 0)
            before = rows(previous, previous.layout()->lineCount() - 1);
        const QRectF current = rows(block, line);
        if (current.bottom() > height && bar->value() < bar->maximum())
            bar->setValue(bar->value() + 1);
        else if (before.isValid() && before.top() < 0 && current.bottom() + before.height() <= height &&
                 bar->value() > bar->minimum())
            bar->setValue(bar->value() - 1);
        else
            break;
    }
}

void TextArea::Zoom(int steps)
{
    if (unzoomed_ == 0)
        unzoomed_ = font().pointSizeF();
    QFont zoomed = font();
    zoomed.setPointSizeF(std::clamp(zoomed.pointSizeF() + steps, kZoomLeast, kZoomMost));
    setFont(zoomed);
    ShowCaretLines();
}

void TextArea::ZoomBack()
{
    if (unzoomed_ == 0)
        return;
    QFont usual = font();
    usual.setPointSizeF(unzoomed_);
    setFont(usual);
    ShowCaretLines();
}

void TextArea::wheelEvent(QWheelEvent* event)
{
    if ((event->modifiers() & Qt::ControlModifier) == 0) {
        QPlainTextEdit::wheelEvent(event);
        return;
    }
    // A wheel's notch is 120; a touchpad sends parts of one.
    constexpr int kNotch = 120;
    wheelTurn_ += event->angleDelta().y();
    if (const int steps = wheelTurn_ / kNotch; steps != 0) {
        wheelTurn_ -= steps * kNotch;
        Zoom(steps);
    }
    event->accept();
}

void TextArea::UndoEdit()
{
    undo();
    ShowCaretLines();
}

void TextArea::RedoEdit()
{
    redo();
    ShowCaretLines();
}

bool TextArea::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
        for (const QKeySequence& taken : takenKeys_) {
            if (taken.matches(pressed) == QKeySequence::ExactMatch) {
                // Not overridden: the window's shortcut gets the key.
                event->ignore();
                return true;
            }
        }
    }
    return QPlainTextEdit::event(event);
}

void TextArea::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const int code = enter ? 13 : (event->text().isEmpty() ? 0 : event->text().at(0).unicode());
    // An Enter and all it does to the text (the rest of the line cut, the
    // result line, a command's clear or resume, the new line) are one edit
    // for Ctrl+Z.
    QTextCursor block(document());
    if (enter) {
        block.beginEditBlock();
        enterWork_ = 0;
    }
    emit keyPressed(code);
    // Ctrl with +, = (+ without Shift), - or 0, on the main keys or the
    // keypad: zoom.
    const bool ctrl = (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::ControlModifier;
    if (ctrl && (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal)) {
        Zoom(1);
        event->accept();
    } else if (ctrl && event->key() == Qt::Key_Minus) {
        Zoom(-1);
        event->accept();
    } else if (ctrl && event->key() == Qt::Key_0) {
        ZoomBack();
        event->accept();
    } else if (event->key() == Qt::Key_F10 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        // Shift+F10 opens the context menu at the caret, as the Menu key does.
        const QPoint at = cursorRect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
        QApplication::sendEvent(this, &menu);
        event->accept();
    } else if (event->matches(QKeySequence::Redo) ||
               (event->key() == Qt::Key_Y && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier)) {
        // Redo by Ctrl+Y as well as by the desktop's own key (Ctrl+Shift+Z).
        RedoEdit();
        event->accept();
    } else if (event->matches(QKeySequence::Undo)) {
        UndoEdit();
        event->accept();
    } else if (enter) {
        // Every Enter key opens a new line the same way (the widget's own
        // Shift+Enter would put a line separator inside the line).
        QTextCursor cursor = textCursor();
        cursor.insertBlock();
        setTextCursor(cursor);
        event->accept();
    } else if (RefusesKey(*event)) {
        event->accept();
    } else {
        // A key typed over a large selection removes all of it.
        const QTextCursor cursor = textCursor();
        const BusyCursor busy(cursor.selectionEnd() - cursor.selectionStart());
        QPlainTextEdit::keyPressEvent(event);
    }
    if (enter) {
        // The widget lays the changed text out as the edit ends.
        const BusyCursor busy(enterWork_);
        enterWork_ = -1;
        block.endEditBlock();
        ShowCaretLines();
    }
    emit keyDone(code);
}

bool TextArea::RefusesEdit(int from, int to, QStringView text, bool cut)
{
    const std::optional<LongLine> line = FindLongLineAfterEdit(*document(), from, to, text);
    if (!line)
        return false;
    emit editRefused(RefusalToEdit(*line, cut));
    return true;
}

bool TextArea::RefusesRemovingSelection(bool cut)
{
    const QTextCursor cursor = textCursor();
    return cursor.hasSelection() && RefusesEdit(cursor.selectionStart(), cursor.selectionEnd(), {}, cut);
}

// What the widget does with each key that edits: a cut removes the
// selection; a key that deletes (a character or a word, back or forward)
// removes the selection, or with nothing selected the line break alone where
// it deletes across one (back at a line's start, forward at its end: a word
// delete goes no further than the break either); the key that deletes to the
// end of the line removes from the selection's anchor to that end; a typed
// key puts its text in place of the selection.
bool TextArea::RefusesKey(const QKeyEvent& key)
{
    const QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    if (key.matches(QKeySequence::Cut))
        return RefusesRemovingSelection(true);
    const bool back = (key.key() == Qt::Key_Backspace && (key.modifiers() & ~Qt::ShiftModifier) == 0) ||
                      key.matches(QKeySequence::Backspace) || key.matches(QKeySequence::DeleteStartOfWord);
    const bool forward = key.matches(QKeySequence::Delete) || key.matches(QKeySequence::DeleteEndOfWord);
    if (back || forward) {
        if (cursor.hasSelection())
            return RefusesEdit(start, end);
        if (back && cursor.atBlockStart() && start > 0)
            return RefusesEdit(start - 1, start);
        if (forward && cursor.atBlockEnd() && !cursor.atEnd())
            return RefusesEdit(start, start + 1);
        return false;  // within the line
    }
    if (key.matches(QKeySequence::DeleteEndOfLine)) {
        if (!cursor.hasSelection())
            return false;  // within the line
        QTextCursor removed = cursor;
        const QTextBlock block = removed.block();
        removed.movePosition(removed.position() == block.position() + block.length() - 2 ? QTextCursor::Right
                                                                                          : QTextCursor::EndOfBlock,
                             QTextCursor::KeepAnchor);
        return RefusesEdit(removed.selectionStart(), removed.selectionEnd());
    }
    return TypesText(key) && RefusesEdit(start, end, key.text());
}

void TextArea::mouseMoveEvent(QMouseEvent* event)
{
    // The widget runs a drag it starts to its end within this call.
    inMouseMove_ = true;
    QPlainTextEdit::mouseMoveEvent(event);
    inMouseMove_ = false;
    if (copyOnly_.isEmpty())
        return;
    EndCopyOnlyStart();
    emit editRefused(std::exchange(copyOnly_, QString()));
}

// The widget offers a drag as a move only when it is editable as it starts
// the drag, and when the drag ends as a move to another program it removes
// the selection itself, unchecked. A drag whose removal would make a line
// too long starts with the widget not editable, so it offers a copy only.
void TextArea::StartingDrag()
{
    const QTextCursor cursor = textCursor();
    const std::optional<LongLine> line =
        FindLongLineAfterEdit(*document(), cursor.selectionStart(), cursor.selectionEnd());
    if (!line)
        return;
    copyOnly_ = RefusalToMove(*line);
    copyOnlyStart_ = true;
    setTextInteractionFlags(textInteractionFlags() & ~Qt::TextEditable);
}

void TextArea::EndCopyOnlyStart()
{
    if (!std::exchange(copyOnlyStart_, false))
        return;
    setTextInteractionFlags(textInteractionFlags() | Qt::TextEditable);
}

void TextArea::dragEnterEvent(QDragEnterEvent* event)
{
    // A copy-only drag of the console's own text has begun (it enters the
    // console first): the console takes its drop again, as a copy.
    EndCopyOnlyStart();
    QPlainTextEdit::dragEnterEvent(event);
}

void TextArea::dropEvent(QDropEvent* event)
{
    // The widget starts its drags from its viewport.
    movingOwnText_ = event->source() == viewport() && event->dropAction() == Qt::MoveAction;
    if (movingOwnText_ && RefusesMove(*event)) {
        // Not taken: the drag ends as a drag that was not dropped, and the
        // text stays where it was.
        movingOwnText_ = false;
        QDragLeaveEvent leave;
        QPlainTextEdit::dragLeaveEvent(&leave);  // takes the drop's caret away
        event->ignore();
        return;
    }
    QPlainTextEdit::dropEvent(event);
    movingOwnText_ = false;
}

// The widget removes the selection and puts the text in where the drop
// points (a place in the selection is its start once it is gone).
bool TextArea::RefusesMove(const QDropEvent& drop)
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() || drop.mimeData() == nullptr)
        return false;
    const int at = cursorForPosition(drop.position().toPoint()).position();
    const QString text = ToWidgetText(QStringView(drop.mimeData()->text()));
    const std::optional<LongLine> line =
        FindLongLineAfterMove(*document(), cursor.selectionStart(), cursor.selectionEnd(), at, text);
    if (!line)
        return false;
    emit editRefused(RefusalToEdit(*line));
    return true;
}

void TextArea::inputMethodEvent(QInputMethodEvent* event)
{
    if (RefusesInputMethod(*event)) {
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

// An event that brings input (a commit, a replacement, a change of the text
// being composed) removes the selection first; then the widget replaces
// replacementLength() characters from replacementStart() on, counted from
// the caret, by the commit. An input method works on the caret's line (the
// widget gives it that line as the text around the caret), so the
// replacement lies in the line the removal leaves.
bool TextArea::RefusesInputMethod(const QInputMethodEvent& event)
{
    const QTextCursor cursor = textCursor();
    const QString& commit = event.commitString();
    const bool input = !commit.isEmpty() || event.replacementLength() > 0 ||
                       event.preeditString() != cursor.block().layout()->preeditAreaText();
    if (!input || (commit.isEmpty() && !cursor.hasSelection()))
        return false;
    const QTextBlock first = document()->findBlock(cursor.selectionStart());
    const QTextBlock last = document()->findBlock(cursor.selectionEnd());
    const qsizetype head = cursor.selectionStart() - first.position();
    const qsizetype joined = head + last.position() + last.length() - 1 - cursor.selectionEnd();
    const qsizetype before = std::clamp<qsizetype>(head + event.replacementStart(), 0, joined);
    const qsizetype after = std::max<qsizetype>(joined - before - event.replacementLength(), 0);
    std::optional<LongLine> line = FindLongLine(commit, before, after);
    if (!line)
        return false;
    line->number += first.blockNumber();
    emit editRefused(RefusalToEdit(*line));
    return true;
}

void TextArea::insertFromMimeData(const QMimeData* source)
{
    if (source == nullptr || !source->hasText())
        return;
    if (insert_ && !movingOwnText_)
        insert_(source->text());
    else
        SetSelText(source->text());
}

QMimeData* TextArea::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    data->setText(SelTextForClipboard());
    // Asked for while the widget handles a mouse move, the data is a drag's
    // (a copy or the selection clipboard asks at other times).
    if (inMouseMove_)
        const_cast<TextArea*>(this)->StartingDrag();
    return data;
}

}  // namespace zelk
