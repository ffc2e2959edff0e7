#pragma once
// The console's text area: a plain-text widget seen as a text with CR LF
// line breaks.
//
// The widget keeps its text as blocks; the console model joins them with CR
// LF. Every way a line break gets in — Enter, keypad Enter, Shift+Enter, a
// paste or drop of LF, CR LF or CR text, a text put back from the save file —
// becomes one block break, so one CR LF in the model: a lone CR or a lone LF
// is taken as a line break of its own (the desktop's own texts end their lines
// with LF). Copied and cut text goes to the clipboard with LF line breaks,
// as the desktop expects.
//
// Line entry works on the caret's line only (the block the caret is in), so an
// Enter costs the same at any console size. Work on a large part of the text
// (a whole console put back, a large cut, paste or typed-over selection)
// shows the busy cursor while it runs.

#include <functional>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QKeySequence>
#include <QList>
#include <QPlainTextEdit>
#include <QRectF>
#include <QTextBlock>

#include "console/console_text.h"

namespace zelk {

// The most characters (UTF-16 units, a line break one) a whole-text
// replacement may remove and still be kept in the undo history: recording a
// removal costs the widget about as much again as the removal itself, so a
// larger console is replaced as SetText does (CLR has saved its text to the
// save file by then, and Resume brings it back from there).
inline constexpr qsizetype kUndoableRemoval = qsizetype{1} << 20;

class TextArea : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TextArea(QWidget* parent = nullptr);

    // The whole text, UTF-8, with CR LF line breaks.
    std::string Text() const;
    // Replaces the whole text; the caret goes to the end.
    void SetText(std::string_view text);
    bool IsEmpty() const;
    // Replaces the whole text as one edit that Ctrl+Z undoes, when the text
    // replaced is at most kUndoableRemoval characters; beyond that as SetText
    // does, and the undo history is emptied. The caret goes to the end.
    void ReplaceAllText(std::string_view text);
    // The same for a text already converted for the widget (ToWidgetText).
    void ReplaceAllWidgetText(const QString& widgetText);

    // Replaces the selection: with nothing selected the text is inserted at
    // the caret.
    void SetSelText(const QString& text);
    bool HasSelection() const { return textCursor().hasSelection(); }
    // The selection, as the desktop's clipboard takes it (LF line breaks).
    QString SelTextForClipboard() const;
    void SelectAllText();

    // Line entry's view (see ConsoleText).
    std::string LineBeforeCaret() const;
    void CutAtCaret();
    void AppendAndPlaceCaretAtEnd(std::string_view text);

    // Refuses replacing [from, to) by `text` when that would make a line
    // longer than kMaxLineCharacters (FindLongLineAfterEdit): tells why by
    // editRefused and gives true. `cut`: the edit is a cut.
    bool RefusesEdit(int from, int to, QStringView text = {}, bool cut = false);
    // The same for removing the selection.
    bool RefusesRemovingSelection(bool cut = false);

    // Keys that the window's shortcuts take before this widget sees them.
    void SetTakenKeys(QList<QKeySequence> keys) { takenKeys_ = std::move(keys); }
    // Where a text pasted or dropped by the widget's own ways (the paste of
    // its context menu, a drop) goes instead of replacing the selection at
    // once: the window's paste, which puts a big text in stepwise and
    // refuses one that would make the console too long. A drag of the
    // console's own selection to another place in it is still moved at once
    // (the console keeps its length, and the text dragged away is not lost
    // to a cancel), unless it would make a line too long (RefusesEdit).
    // A drag of a selection whose removal would join two lines into one too
    // long copies only, in the console too, and says so after it ends
    // (editRefused): moved to another program, its text would be removed
    // here without a check.
    void SetInsertHandler(std::function<void(const QString&)> insert) { insert_ = std::move(insert); }

    // Scrolls the least that puts the caret's line and the line before it
    // wholly inside the viewport (the caret's line first, where the viewport
    // is too low for both): the newest answer and the line typed next stay
    // in sight after an Enter, a command or a button that changes the text.
    void ShowCaretLines();
    // Ctrl+Z and Ctrl+Y as the context menu's items give them, the caret's
    // lines shown afterwards.
    void UndoEdit();
    void RedoEdit();

    // Zoom of the console's text for the session (Ctrl+plus, Ctrl+minus,
    // Ctrl+0, Ctrl+wheel): `steps` points larger (smaller when negative),
    // from kZoomLeast to kZoomMost points; ZoomBack gives the size the text had before the
    // first zoom. Only the font's size changes: the console's place, its
    // wrapping and the text stay as they are.
    static constexpr qreal kZoomLeast = 6;
    static constexpr qreal kZoomMost = 72;
    void Zoom(int steps);
    void ZoomBack();

    // Where `block` lies in the viewport's coordinates.
    QRectF BlockGeometry(const QTextBlock& block) const
    {
        return blockBoundingGeometry(block).translated(contentOffset());
    }

signals:
    // The key's character code (13 for every Enter key, 0 for a key without
    // text), before the widget acts on the key and after.
    void keyPressed(int keyCode);
    void keyDone(int keyCode);
    // An edit was refused (RefusesEdit): `reason` says why.
    void editRefused(const QString& reason);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void SetWidgetText(const QString& widgetText);
    // Refuses the edit a key, a drop of the console's own text moved, or an
    // input method's event would make (RefusesEdit).
    bool RefusesKey(const QKeyEvent& key);
    bool RefusesMove(const QDropEvent& drop);
    bool RefusesInputMethod(const QInputMethodEvent& event);
    // A drag of the selection starts (the widget asks for its data while it
    // handles a mouse move): one whose removal would make a line too long
    // copies only. The widget offers a drag as a move only when it is
    // editable, so it is not while such a drag starts; EndCopyOnlyStart
    // makes it editable again.
    void StartingDrag();
    void EndCopyOnlyStart();
    // Counts text work done during an Enter, whose edits the widget lays out
    // only when the Enter's edit ends; returns `characters`.
    qsizetype NoteWork(qsizetype characters);

    QList<QKeySequence> takenKeys_;
    std::function<void(const QString&)> insert_;
    bool movingOwnText_ = false;  // in the drop of a drag of the console's own selection
    bool inMouseMove_ = false;    // in the widget's own handling of a mouse move, where its drags start
    QString copyOnly_;            // why the drag under way copies only; empty when it may move
    bool copyOnlyStart_ = false;  // the widget is not editable while that drag starts
    qsizetype enterWork_ = -1;  // characters worked on in the current Enter; -1 outside one
    qreal unzoomed_ = 0;        // the font's size before the first zoom; 0 before it
    int wheelTurn_ = 0;         // the part of a wheel's step not yet zoomed by (Ctrl+wheel)
};

// Line entry's view of a TextArea.
class TextAreaConsole : public ConsoleText {
public:
    explicit TextAreaConsole(TextArea& area) : area_(area) {}
    bool IsEmpty() const override { return area_.IsEmpty(); }
    std::string LineBeforeCaret() const override { return area_.LineBeforeCaret(); }
    void CutAtCaret() override { area_.CutAtCaret(); }
    void AppendAndPlaceCaretAtEnd(std::string_view text) override { area_.AppendAndPlaceCaretAtEnd(text); }

private:
    TextArea& area_;
};

// A text for the widget, in one pass: CR LF, a lone CR and a lone LF each
// become one LF. From UTF-8 the bytes are decoded as QString::fromUtf8 does
// (a UTF-8 byte order mark at the start is dropped; each byte that begins no
// valid sequence becomes U+FFFD).
//   "a\r\nb\rc\nd" → "a\nb\nc\nd";  "\r\r\n" → "\n\n";  "\xC3\r\xA9" → "\uFFFD\n\uFFFD"
QString ToWidgetText(std::string_view text);
QString ToWidgetText(QStringView text);

// The widget's raw text (paragraph separators between its blocks) as the
// console's UTF-8 with CR LF line breaks, in one pass, encoded as
// QString::toUtf8 does (a lone surrogate becomes "?").
//   "H2O\u2029=  18.015" → "H2O\r\n=  18.015"
std::string ToConsoleText(QStringView text);

// ToConsoleText's bytes given a piece at a time, for a save: each piece is
// converted on its own, so a big console is not held a second time as
// bytes. Next gives the bytes of the
// next piece of at most `pieceUnits` (at least 2) UTF-16 units, valid until
// the next call, and an empty view at the end; a piece never ends between
// the two halves of a surrogate pair.
class ConsolePieces {
public:
    static constexpr qsizetype kPieceUnits = qsizetype{1} << 18;

    explicit ConsolePieces(QString text, qsizetype pieceUnits = kPieceUnits);
    std::string_view Next();

private:
    QString text_;
    qsizetype pieceUnits_;
    qsizetype at_ = 0;
    QByteArray bytes_;
};

}  // namespace zelk
