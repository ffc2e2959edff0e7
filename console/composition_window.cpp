#include "console/composition_window.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "formula/composition.h"

namespace zelk {

namespace {

// The captions serve both as the table header and as the first copied line. Their order must match
// the cells array in Refresh, and their number kColumnCount.
const char* const kColumns[] = {"Element", "Count", "Mass", "Mass %"};
constexpr int kColumnCount = 4;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CompositionWindow::CompositionWindow(const Common& common, QWidget* owner)
    : QWidget(owner, Qt::Window), common_(common)
{
    setObjectName(QStringLiteral("Composition"));
    setWindowTitle(QStringLiteral("Composition"));
    setAccessibleName(QStringLiteral("Composition"));
    // Light on every desktop scheme, as the main window is, with the dark
    // text that reads on it: the table's header, its cells and the labels
    // alike (a dark scheme's header text on a light section fell below a
    // readable contrast).
    QPalette light = palette();
    light.setColor(QPalette::Window, QColor(224, 224, 224));
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::AlternateBase, QColor(245, 245, 245));
    light.setColor(QPalette::Text, Qt::black);
    light.setColor(QPalette::Button, QColor(236, 236, 236));
    light.setColor(QPalette::ButtonText, Qt::black);
    light.setColor(QPalette::Highlight, QColor(0x2a, 0x64, 0xc5));
    light.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(light);
    setAutoFillBackground(true);
    // Shown by the window manager without taking the focus (an X window
    // mapped with a user time of 0): see Open.
    setAttribute(Qt::WA_ShowWithoutActivating);

    total_ = new QLabel(this);
    total_->setObjectName(QStringLiteral("CompositionTotal"));
    total_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    hill_ = new QLabel(this);
    hill_->setObjectName(QStringLiteral("CompositionHill"));
    hill_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("CompositionState"));
    state_->setWordWrap(true);

    table_ = new QTableWidget(0, kColumnCount, this);
    table_->setObjectName(QStringLiteral("CompositionTable"));
    table_->setAccessibleName(QStringLiteral("Elements of the last result"));
    QStringList header;
    for (const char* caption : kColumns)
        header << QString::fromUtf8(caption);
    table_->setHorizontalHeaderLabels(header);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectItems);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Its own colours, which a style draws as they are: a style that paints
    // headers in colours of its own could not leave dark text on a dark
    // section.
    table_->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: #e4e4e4; color: #000000;"
                       " border: 0; border-right: 1px solid #b0b0b0; border-bottom: 1px solid #b0b0b0;"
                       " padding: 2px 4px; }"));

    // Ctrl+C on the table copies the selection for a spreadsheet, in place
    // of the table's own copy of the current cell.
    table_->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(total_);
    layout->addWidget(hill_);
    layout->addWidget(state_);
    layout->addWidget(table_);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("CompositionNote"));
    note_->setWordWrap(true);
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    note_->hide();
    layout->addWidget(note_);
    resize(360, 300);

    Refresh();
}

// The window shows and comes to the front without the keyboard focus, which
// stays with the console: the next formula typed is the console's, not the
// table's keyboard search. A click on the window gives it the focus.
void CompositionWindow::Open()
{
    Refresh();
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!std::exchange(placed_, true))
        PlaceBesideOwner();
    show();
    raise();
}

void CompositionWindow::PlaceBesideOwner()
{
    const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (owner == nullptr || owner->screen() == nullptr)
        return;
    const QRect area = owner->screen()->availableGeometry();
    const QRect beside = owner->frameGeometry();
    // Not framed yet: an allowance for the title bar and borders the window
    // manager will add.
    constexpr int kBorder = 8;
    const QSize frame(2 * kBorder, 5 * kBorder);
    const int right = area.right() - beside.right();  // the room on each side
    const int left = beside.left() - area.left();
    // Where neither side has room for it, it is made narrower for the
    // larger one, as far as its table still reads.
    const int room = std::max(right, left) - frame.width();
    if (width() > room && room >= minimumSizeHint().width())
        resize(room, height());
    const QSize outer = size() + frame;
    int x = beside.right() + 1;  // to the right of the owner, where there is room,
    if (outer.width() > right)
        x = outer.width() <= left ? beside.left() - outer.width() : area.right() + 1 - outer.width();
    const int y = std::clamp(beside.top(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
    move(std::max(x, area.left()), y);
}

void CompositionWindow::SetNote(const QString& note)
{
    note_->setText(note);
    note_->setVisible(!note.isEmpty());
}

void CompositionWindow::Refresh()
{
    const CompositionView view = Describe(common_.LastComposition, common_.ElemDat);
    total_->setText(QStringLiteral("Total: ") + Q(MassText(common_.LastValue)));
    table_->clearContents();
    // Drops the rows of the previous result, so the two cases without elements leave the table
    // empty and it is hidden below.
    table_->setRowCount(0);
    if (!view.known) {
        hill_->setText(QStringLiteral("Hill formula: none"));
        state_->setText(QStringLiteral("No composition: the last result was computed with another element table, "
                                       "or its counts are beyond range."));
    } else if (view.shares.empty()) {
        hill_->setText(QStringLiteral("Hill formula: none"));
        state_->setText(QStringLiteral("No elements: the last result is a number."));
    } else {
        hill_->setText(QStringLiteral("Hill formula: ") + Q(view.hill));
        QString rest;
        // A result can mix elements with a plain number. With elements of mass 18 and a constant
        // of 2 the total is 20, and this line names the 18 and the 2 separately. Without a
        // constant the text stays empty and the label is hidden.
        if (common_.LastComposition.constant() != 0.0) {
            rest = QStringLiteral("Elements: ") + Q(MassText(view.elementMass)) + QStringLiteral(", a number: ") +
                   Q(MassText(common_.LastComposition.constant()));
        }
        state_->setText(rest);
        table_->setRowCount(static_cast<int>(view.shares.size()));
        int row = 0;
        for (const ElementShare& share : view.shares) {
            const QString cells[kColumnCount] = {Q(share.symbol), Q(CountText(share.count)), Q(MassText(share.mass)),
                                                 Q(PercentText(share.percent))};
            for (int column = 0; column < kColumnCount; ++column) {
                // The table takes ownership of the item in setItem and deletes it when the rows
                // are cleared at the next refresh.
                auto* item = new QTableWidgetItem(cells[column]);
                if (column > 0)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                table_->setItem(row, column, item);
            }
            ++row;
        }
    }
    // The text decides, not the label's present visibility, so a label hidden for one result comes
    // back for the next that needs it.
    state_->setVisible(!state_->text().isEmpty());
    table_->setVisible(table_->rowCount() > 0);
}

QString CompositionWindow::SelectionText() const
{
    // The rows and columns that hold a selected cell, in table order; with
    // nothing selected, every cell.
    std::map<int, std::set<int>> selected;
    std::set<int> columns;
    for (const QModelIndex& index : table_->selectionModel()->selectedIndexes()) {
        selected[index.row()].insert(index.column());
        columns.insert(index.column());
    }
    if (selected.empty()) {
        for (int column = 0; column < kColumnCount; ++column)
            columns.insert(column);
        for (int row = 0; row < table_->rowCount(); ++row)
            selected[row] = columns;
    }
    if (selected.empty())
        return {};
    QStringList lines;
    QStringList header;
    for (int column : columns)
        header << QString::fromUtf8(kColumns[column]);
    lines << header.join(u'\t');
    for (const auto& [row, cells] : selected) {
        QStringList fields;
        for (int column : columns)
            fields << (cells.count(column) != 0 ? table_->item(row, column)->text() : QString());
        lines << fields.join(u'\t');
    }
    return lines.join(u'\n') + u'\n';
}

void CompositionWindow::CopySelection() const
{
    // With nothing selected the clipboard keeps what it holds.
    const QString text = SelectionText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

bool CompositionWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == table_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        CopySelection();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CompositionWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace zelk
