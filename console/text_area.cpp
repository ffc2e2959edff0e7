#include "console/text_area.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace zelk {

namespace {

std::string ToModel(QString text)
{
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return text.toStdString();
}

}  // namespace

QString ToWidgetText(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QChar(u'\r'), QChar(u'\n'));
    return out;
}

QString ToWidgetText(std::string_view text)
{
    return ToWidgetText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent) {}

std::string TextArea::Text() const { return ToModel(document()->toRawText()); }

void TextArea::SetText(std::string_view text)
{
    setPlainText(ToWidgetText(text));
    moveCursor(QTextCursor::End);
}

bool TextArea::IsEmpty() const { return document()->isEmpty(); }

std::string TextArea::SelText() const { return ToModel(textCursor().selectedText()); }

void TextArea::SetSelText(std::string_view text)
{
    SetSelText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void TextArea::SetSelText(const QString& text)
{
    QTextCursor cursor = textCursor();
    cursor.insertText(ToWidgetText(text));
    setTextCursor(cursor);
    ensureCursorVisible();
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
    cursor.removeSelectedText();
    setTextCursor(cursor);
}

void TextArea::AppendAndPlaceCaretAtEnd(std::string_view text)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(ToWidgetText(text));
    setTextCursor(cursor);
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
    int code = 0;
    if (enter)
        code = 13;
    else if (!event->text().isEmpty())
        code = event->text().at(0).unicode();
    if (keyPress)
        keyPress(code);
    if (enter) {
        // Every Enter key opens a new line the same way (the widget's own
        // Shift+Enter would put a line separator inside the line).
        QTextCursor cursor = textCursor();
        cursor.insertBlock();
        setTextCursor(cursor);
        ensureCursorVisible();
        event->accept();
    } else {
        QPlainTextEdit::keyPressEvent(event);
    }
    if (keyDone)
        keyDone(code);
}

void TextArea::insertFromMimeData(const QMimeData* source)
{
    if (source != nullptr && source->hasText())
        SetSelText(source->text());
}

QMimeData* TextArea::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    data->setText(SelTextForClipboard());
    return data;
}

}  // namespace zelk
