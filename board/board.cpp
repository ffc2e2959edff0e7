#include "board/board.h"

#include <algorithm>

#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QToolTip>

#include "board/board_list.h"
#include "desktop/app_icon.h"
#include "desktop/fonts.h"
#include "desktop/twips_layout.h"

namespace zelk {
namespace {

constexpr int kClientWidth = 4680;   // twips
constexpr int kClientHeight = 3090;  // twips

// Must stay the same text that BoardList puts after a symbol, because WeightTip finds where
// symbols begin and end by it.
const QString kSeparator = QStringLiteral(", ");

// The character under a point of the text area's viewport, or -1 when the
// point is beside the text (past a line's end, below the last line).
int CharacterAt(const QPlainTextEdit& edit, QPoint point)
{
    // The caret position nearest the point may lie on either side of the character under it: over
    // the right half of character 3 it is 4, over the left half 3. So both neighbours are tested
    // against the caret rectangles at their edges.
    const int nearest = edit.cursorForPosition(point).position();
    QTextCursor cursor(edit.document());
    for (const int candidate : {nearest - 1, nearest}) {
        // The document counts its closing paragraph mark as a character, so an empty text has a
        // count of 1 and no candidate.
        if (candidate < 0 || candidate + 1 >= edit.document()->characterCount())
            continue;
        cursor.setPosition(candidate);
        const QRect before = edit.cursorRect(cursor);
        cursor.setPosition(candidate + 1);
        const QRect after = edit.cursorRect(cursor);
        if (before.top() == after.top() && point.x() >= before.left() && point.x() < after.left() &&
            point.y() >= before.top() && point.y() <= before.bottom())
            return candidate;
    }
    return -1;
}

bool Breaks(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator ||
           c == QChar::LineSeparator;
}

}  // namespace

qsizetype LongestRun(QStringView text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = Breaks(c) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

Board::Board(const Common& common, QWidget* parent)
    : QWidget(parent, Qt::Window), common_(common), text1_(new QPlainTextEdit(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("登録データ"));
    setAccessibleName(QStringLiteral("Element list"));
    setWindowIcon(AppIcon());
    resize(TwipsToPx(kClientWidth), TwipsToPx(kClientHeight));

    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setAccessibleName(QStringLiteral("Symbols of the loaded elements"));
    text1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text1_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A long run without blanks still wraps at the right edge.
    text1_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text1_->setReadOnly(false);
    text1_->setFont(JapaneseGothicFont(12));
    QPalette palette = text1_->palette();
    // The light background on every desktop scheme, with the dark text
    // that reads on it.
    palette.setColor(QPalette::Base, QColor(255, 224, 192));
    palette.setColor(QPalette::Text, Qt::black);
    text1_->setPalette(palette);
    usualWrap_ = text1_->wordWrapMode();
    usualFont_ = text1_->font();
    rescan_.setSingleShot(true);
    rescan_.setInterval(0);
    connect(&rescan_, &QTimer::timeout, this, &Board::Rescan);
    connect(text1_->document(), &QTextDocument::contentsChange, this, &Board::Changed);
    text1_->setGeometry(0, 0, TwipsToPx(4695), TwipsToPx(3135));
    new TwipsLayout(this, [this](int width, int height) { PlaceInTwips(text1_, 0, 0, width, height); });
    setFocusProxy(text1_);
    text1_->setFocus();
    text1_->viewport()->installEventFilter(this);
    text1_->installEventFilter(this);

    Load();
}

// A long list is never laid out wrapping between words: the mode changes
// before the text when the new list needs the cheaper layout, after it when
// the list no longer does.
void Board::Load()
{
    const QString list = QString::fromStdString(BoardList(common_));
    const bool anywhere = LongestRun(list) > kLongSymbol;
    loading_ = true;
    if (anywhere)
        SetAnywhere(true);
    text1_->setPlainText(list);
    if (!anywhere)
        SetAnywhere(false);
    loading_ = false;
}

// The document tells of a change before the widget lays it out. Typing or a
// paste that makes a long run (also by taking the blanks between two runs
// away) switches at once; a removal may have taken the last long run away,
// which a scan tells once the event loop turns.
void Board::Changed(int position, int removed, int added)
{
    QTextDocument* document = text1_->document();
    const QTextBlock last = document->findBlock(position + added);
    for (QTextBlock block = document->findBlock(position); block.isValid(); block = block.next()) {
        if (block.length() - 1 > kLongSymbol)
            block.layout()->setCacheEnabled(true);
        if (block == last)
            break;
    }
    if (loading_)
        return;
    if (!anywhere_) {
        // The runs the change touches, with room for one longer than the
        // bound on either side.
        QTextCursor around(document);
        around.setPosition(std::max(0, position - static_cast<int>(kLongSymbol) - 1));
        around.setPosition(std::min(document->characterCount() - 1, position + added + static_cast<int>(kLongSymbol) + 1),
                           QTextCursor::KeepAnchor);
        if (LongestRun(around.selectedText()) > kLongSymbol)
            SetAnywhere(true);
    } else if (removed > 0) {
        rescan_.start();
    }
}

void Board::Rescan()
{
    if (LongestRun(text1_->toPlainText()) <= kLongSymbol)
        SetAnywhere(false);
}

void Board::SetAnywhere(bool anywhere)
{
    if (anywhere == anywhere_)
        return;
    anywhere_ = anywhere;
    text1_->setWordWrapMode(anywhere ? QTextOption::WrapAnywhere : usualWrap_);
    text1_->setFont(anywhere ? CheaperLayoutFont(usualFont_) : usualFont_);
}

void Board::RebuildList() { Load(); }

void Board::Present()
{
    // Read before show(), which makes it true. A minimized window still counts as visible, so it
    // is restored without being activated here.
    const bool open = isVisible();
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    if (!open)
        activateWindow();
}

std::optional<QString> Board::WeightTip(int position) const
{
    const QString text = text1_->toPlainText();
    if (position < 0 || position >= text.size())
        return std::nullopt;
    // Inside a separator: the ", " that starts at or just before the position.
    if (text.mid(position, 2) == kSeparator || (position > 0 && text.mid(position - 1, 2) == kSeparator))
        return std::nullopt;
    // In "H, He, Li, " position 4 finds the separator at 1, so the symbol starts at 3, ends before
    // the separator at 5 and is "He". Position 0 skips the search because lastIndexOf takes -1 as
    // the last character of the text.
    const qsizetype previous = position > 0 ? text.lastIndexOf(kSeparator, position - 1) : -1;
    const qsizetype start = previous < 0 ? 0 : previous + kSeparator.size();
    qsizetype end = text.indexOf(kSeparator, position);
    if (end < 0)
        end = text.size();
    const QString symbol = text.mid(start, end - start);
    const std::optional<ElementTable::Hit> hit = common_.ElemDat.Find(symbol.toStdString(), common_.ElemCount);
    if (!hit)
        return std::nullopt;
    return symbol + QStringLiteral(": ") + QString::fromStdString(common_.ElemDat(hit->row, kWeightColumn));
}

std::optional<QString> Board::CaretTip(int position) const
{
    if (std::optional<QString> after = WeightTip(position))
        return after;
    return WeightTip(position - 1);
}

// Shown once the key is released: a tooltip goes at any key press or
// release, its own included.
void Board::ShowCaretWeight()
{
    const QTextCursor cursor = text1_->textCursor();
    const std::optional<QString> tip = CaretTip(cursor.position());
    if (!tip) {
        QToolTip::hideText();
        return;
    }
    const QRect caret = text1_->cursorRect(cursor);
    QToolTip::showText(text1_->viewport()->mapToGlobal(caret.bottomLeft()), *tip, text1_->viewport());
}

void Board::keyPressEvent(QKeyEvent* event)
{
    // The list leaves Escape to its window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Board::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == text1_ && event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat() && (key->key() < Qt::Key_Shift || key->key() > Qt::Key_ScrollLock))
            ShowCaretWeight();
        return false;
    }
    if (watched == text1_->viewport() && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<QString> tip = WeightTip(CharacterAt(*text1_, help->pos())))
            QToolTip::showText(help->globalPos(), *tip, text1_->viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace zelk
