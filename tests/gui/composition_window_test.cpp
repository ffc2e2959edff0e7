// The composition window driven with real key and mouse events: opened from
// the console by its key and by the console's context menu, following the
// console's Enters, copying its table, closing with Escape.

#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

#include "console/zelk_window.h"
#include "tests/support/window_folder.h"
#include "tests/support/window_helpers.h"

namespace zelk {
namespace {

class CompositionWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QApplication::clipboard()->clear();
        window_ = std::make_unique<Zelk>(common_, Desktop{});
        ASSERT_TRUE(test::ShowActive(*window_));
        console_ = window_->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
        ASSERT_NE(console_, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([this] { return console_->hasFocus(); }));
    }
    void TearDown() override
    {
        window_.reset();
    }

    void Line(const QString& text)
    {
        QTest::keyClicks(console_, text);
        QTest::keyClick(console_, Qt::Key_Return);
    }
    QWidget* Composition() const { return window_->findChild<QWidget*>(QStringLiteral("Composition")); }
    QTableWidget* Table() const { return Composition()->findChild<QTableWidget*>(QStringLiteral("CompositionTable")); }
    QString Label(const char* name) const
    {
        auto* label = Composition()->findChild<QLabel*>(QString::fromLatin1(name));
        return label != nullptr && label->isVisible() ? label->text() : QStringLiteral("<hidden>");
    }
    // The table's rows, one "element count mass percent" string each.
    QStringList Rows() const
    {
        QStringList rows;
        QTableWidget* table = Table();
        if (!table->isVisible())
            return rows;
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < table->columnCount(); ++c)
                cells << table->item(r, c)->text();
            rows << cells.join(u' ');
        }
        return rows;
    }
    // A real mouse click on a cell of the table.
    void ClickCell(int row, int column, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTableWidget* table = Table();
        const QRect cell = table->visualRect(table->model()->index(row, column));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, mods, cell.center());
    }

    test::WindowFolder dir_;  // current for the test's life
    Common common_;
    std::unique_ptr<Zelk> window_;
    QPlainTextEdit* console_ = nullptr;
};

TEST_F(CompositionWindowTest, its_key_opens_it_and_it_follows_each_enter_and_copies_for_a_spreadsheet)
{
    Line(QStringLiteral("CuSO4+5H2O"));
    // Made when first opened.
    EXPECT_EQ(Composition(), nullptr);

    QTest::keyClick(console_, Qt::Key_F3);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Composition()->isVisible(); }));
    EXPECT_EQ(Composition()->windowTitle(), QStringLiteral("Composition"));
    EXPECT_EQ(Label("CompositionTotal"), QStringLiteral("Total: 249.677"));
    EXPECT_EQ(Label("CompositionHill"), QStringLiteral("Hill formula: CuH10O9S"));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("Cu 1 63.546 25.45"), QStringLiteral("H 10 10.08 4.04"),
                                   QStringLiteral("O 9 143.991 57.67"), QStringLiteral("S 1 32.06 12.84")}));
    EXPECT_EQ(Label("CompositionState"), QStringLiteral("<hidden>"));

    // Two more Enters in the console: an operator on the result, then a new formula.
    window_->activateWindow();
    console_->setFocus();
    Line(QStringLiteral("*2"));
    EXPECT_EQ(Label("CompositionHill"), QStringLiteral("Hill formula: Cu2H20O18S2"));
    EXPECT_EQ(Label("CompositionTotal"), QStringLiteral("Total: 499.354"));
    Line(QStringLiteral("NaCl"));
    EXPECT_EQ(Label("CompositionHill"), QStringLiteral("Hill formula: ClNa"));
    ASSERT_EQ(Table()->rowCount(), 2);

    // Select from the first cell to the last with the mouse, copy with Ctrl+C.
    Composition()->activateWindow();
    ClickCell(0, 0);
    ClickCell(1, 3, Qt::ShiftModifier);
    QTest::keyClick(Table(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Element\tCount\tMass\tMass %\n"
                                                                "Cl\t1\t35.45\t60.66\n"
                                                                "Na\t1\t22.99\t39.34\n"));
    // A column of one row: the header names only that column.
    ClickCell(1, 2);
    QTest::keyClick(Table(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Mass\n22.99\n"));

    // Escape closes it; closing loses nothing, the console goes on.
    QTest::keyClick(Table(), Qt::Key_Escape);
    EXPECT_FALSE(Composition()->isVisible());
    window_->activateWindow();
    console_->setFocus();
    Line(QStringLiteral("H2O"));
    QTest::keyClick(console_, Qt::Key_F3);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Composition()->isVisible(); }));
    EXPECT_EQ(Label("CompositionHill"), QStringLiteral("Hill formula: H2O"));
    EXPECT_EQ(console_->toPlainText(),
              QStringLiteral("CuSO4+5H2O\n=  249.677\n*2\n=  499.354\nNaCl\n=  58.44\nH2O\n=  18.015\n"));
}

// It opens beside the main window, within the screen, so that it covers
// none of the console; where the right of the window has no room, on its left.
TEST_F(CompositionWindowTest, it_opens_beside_the_main_window_within_the_screen)
{
    const QRect area = window_->screen()->availableGeometry();
    struct Case {
        const char* where;
        QPoint windowAt;
    };
    const Case cases[] = {
        {"at the screen's left", area.topLeft() + QPoint(10, 10)},
        {"at the screen's right", QPoint(area.right() - window_->frameGeometry().width() - 10, area.top() + 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        window_ = std::make_unique<Zelk>(common_, Desktop{});
        window_->move(c.windowAt);
        ASSERT_TRUE(test::ShowActive(*window_));
        console_ = window_->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
        Line(QStringLiteral("H2O"));
        QTest::keyClick(console_, Qt::Key_F3);
        ASSERT_TRUE(QTest::qWaitFor([this] { return Composition()->isVisible(); }));
        const QRect main = window_->frameGeometry();
        const QRect composition = Composition()->frameGeometry();
        EXPECT_FALSE(composition.intersects(main)) << "the composition window covers the main window";
        EXPECT_TRUE(area.contains(composition)) << "it is not wholly on the screen";
    }
}

TEST_F(CompositionWindowTest, the_console_menu_opens_it_and_states_without_elements_are_text)
{
    Line(QStringLiteral("18"));
    // The event a right click in the console makes, then a real click on the item.
    const QPoint at = console_->viewport()->rect().center();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, console_->viewport()->mapToGlobal(at));
    QApplication::sendEvent(console_->viewport(), &rightClick);
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    QAction* item = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Composition"))
            item = action;
    }
    ASSERT_NE(item, nullptr) << "the console's menu has the item";
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F3)) << "and shows its key";
    EXPECT_FALSE(menu->actions().first()->text().isEmpty()) << "the console's own items stay";
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return Composition()->isVisible(); }));

    // A bare number: no elements, said in words, no table.
    EXPECT_EQ(Label("CompositionTotal"), QStringLiteral("Total: 18"));
    EXPECT_EQ(Label("CompositionState"), QStringLiteral("No elements: the last result is a number."));
    EXPECT_FALSE(Table()->isVisible());

    // A number beside elements is told apart from them.
    window_->activateWindow();
    console_->setFocus();
    Line(QStringLiteral("18+H2O"));
    EXPECT_EQ(Label("CompositionState"), QStringLiteral("Elements: 18.015, a number: 18"));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("H 2 2.016 11.19"), QStringLiteral("O 1 15.999 88.81")}));

    // Another element table: the previous result has no composition.
    Line(QStringLiteral("xchg MW.DAT"));
    Line(QStringLiteral("*2"));
    EXPECT_EQ(Label("CompositionState").left(15), QStringLiteral("No composition:"));
    EXPECT_EQ(Label("CompositionHill"), QStringLiteral("Hill formula: none"));
    EXPECT_FALSE(Table()->isVisible());
    Line(QStringLiteral("NaCl"));
    EXPECT_TRUE(Table()->isVisible());
    EXPECT_EQ(Label("CompositionState"), QStringLiteral("<hidden>"));
}

}  // namespace
}  // namespace zelk
