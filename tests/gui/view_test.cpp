// What the console keeps in sight, and the keys that reach the console from
// everywhere: the newest answer after each change of the text, zoom, the
// context menu's key, the message strip's announcement, the composition
// window's focus and copy.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleEvent>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>

#include "console/composition_window.h"
#include "console/large_text.h"
#include "console/text_area.h"
#include "console/zelk_window.h"
#include "runtime/files.h"
#include "tests/support/recording_platform.h"
#include "tests/support/window_folder.h"
#include "tests/support/window_helpers.h"

namespace zelk {
namespace {

class InView : public ::testing::Test {
protected:
    void SetUp() override
    {
        QApplication::clipboard()->clear();
        Desktop desktop;
        desktop.help = &help_;
        window_ = std::make_unique<Zelk>(common_, desktop);
        ASSERT_TRUE(test::ShowActive(*window_));
        ASSERT_TRUE(QTest::qWaitFor([this] { return text1()->hasFocus(); }));
    }
    void TearDown() override
    {
        test::CloseMessageBoxes();
        window_.reset();
    }

    TextArea* text1() const { return window_->findChild<TextArea*>(QStringLiteral("Text1")); }
    QPushButton* Button(const char* name) const { return window_->findChild<QPushButton*>(QString::fromLatin1(name)); }
    QLabel* strip() const { return window_->findChild<QLabel*>(QStringLiteral("Messages")); }
    LargeText* large() const { return window_->findChild<LargeText*>(QStringLiteral("LargeText")); }
    void Line(const QString& text)
    {
        QTest::keyClicks(text1(), text);
        QTest::keyClick(text1(), Qt::Key_Return);
    }

    // The rectangle of layout line `line` of `block` in the viewport.
    QRectF LineRect(const QTextBlock& block, int line) const
    {
        const QRectF box = text1()->BlockGeometry(block);
        return block.layout()->lineAt(line).naturalTextRect().translated(box.topLeft());
    }

    // Empty when the caret's line and the line before it lie wholly inside
    // the console's viewport; otherwise what lies outside.
    std::string CaretLinesOutside() const
    {
        const QTextCursor caret = text1()->textCursor();
        const QTextBlock block = caret.block();
        const int line = block.layout()->lineForTextPosition(caret.positionInBlock()).lineNumber();
        const QRectF inside = QRectF(text1()->viewport()->rect());
        // Only the rows count: an empty line's rectangle has no width.
        auto within = [&inside](const QRectF& r) { return r.top() >= inside.top() && r.bottom() <= inside.bottom(); };
        std::string outside;
        const QRectF caretLine = LineRect(block, line);
        if (!within(caretLine))
            outside += "caret line " + Describe(caretLine) + " ";
        QRectF before;  // none before the first line
        if (line > 0)
            before = LineRect(block, line - 1);
        else if (block.previous().isValid())
            before = LineRect(block.previous(), block.previous().layout()->lineCount() - 1);
        if (line + block.blockNumber() > 0 && !within(before))
            outside += "line before " + Describe(before) + " ";
        if (!outside.empty())
            outside += "viewport " + Describe(inside);
        return outside;
    }
    static std::string Describe(const QRectF& r)
    {
        return "(" + std::to_string(r.top()) + ".." + std::to_string(r.bottom()) + ")";
    }

    test::WindowFolder dir_;
    Common common_;
    test::RecordingHelpViewer help_;
    std::unique_ptr<Zelk> window_;
};

// Sixteen formulas, one of them faulty (its message shows in the strip and
// the console gives up the strip's height), at the window's size and two
// others.
TEST_F(InView, every_enter_leaves_the_new_answer_and_the_input_line_in_sight)
{
    for (const QSize size : {window_->size(), QSize(600, 400), QSize(400, 260)}) {
        window_->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window_->size() == size; }));
        for (int i = 0; i < 16; ++i) {
            Line(i == 9 ? QStringLiteral("Xx2") : QStringLiteral("C%1H%2O").arg(i + 1).arg(2 * i + 2));
            EXPECT_EQ(CaretLinesOutside(), "") << "size " << size.width() << "x" << size.height() << ", Enter " << i;
        }
        EXPECT_GT(text1()->verticalScrollBar()->value(), 0);  // it has scrolled
    }
}

// A result of a long line that wraps: its last row and the input line.
TEST_F(InView, an_enter_after_a_wrapped_line_shows_its_last_row_and_the_input_line)
{
    for (int i = 0; i < 12; ++i)
        Line(QStringLiteral("NaCl"));
    Line(QString(60, u'H'));
    EXPECT_EQ(CaretLinesOutside(), "");
}

TEST_F(InView, clr_resume_paste_undo_and_redo_leave_the_caret_lines_in_sight)
{
    for (int i = 0; i < 20; ++i)
        Line(QStringLiteral("H2O"));
    auto scrolledAway = [this] {
        text1()->verticalScrollBar()->setValue(0);
        ASSERT_FALSE(CaretLinesOutside().empty());
    };
    scrolledAway();
    QTest::mouseClick(Button("Command1"), Qt::LeftButton);  // CLR: saves, empties
    EXPECT_EQ(CaretLinesOutside(), "") << "CLR";
    QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(CaretLinesOutside(), "") << "undo of CLR";
    scrolledAway();
    QTest::mouseClick(Button("Command2"), Qt::LeftButton);  // Resume
    ASSERT_TRUE(QTest::qWaitFor([this] { return !large()->Loading(); }));
    EXPECT_EQ(CaretLinesOutside(), "") << "Resume";
    scrolledAway();
    QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(CaretLinesOutside(), "") << "undo of Resume";
    scrolledAway();
    QTest::keyClick(text1(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(CaretLinesOutside(), "") << "redo";
    scrolledAway();
    QApplication::clipboard()->setText(QStringLiteral("NaCl\nKCl\nCaCl2\n"));
    QTest::keyClick(text1(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(CaretLinesOutside(), "") << "paste";
    // An undo that takes the caret back above the viewport: the line before
    // it comes into sight too.
    QTextCursor at(text1()->document()->findBlockByNumber(10));
    text1()->setTextCursor(at);
    QTest::keyClicks(text1(), QStringLiteral("x"));
    text1()->verticalScrollBar()->setValue(text1()->verticalScrollBar()->maximum());
    ASSERT_FALSE(CaretLinesOutside().empty());
    QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(CaretLinesOutside(), "") << "undo above the viewport";
    // Typed commands: resume.
    scrolledAway();
    QTest::keyClick(text1(), Qt::Key_End, Qt::ControlModifier);
    Line(QStringLiteral("resume"));
    EXPECT_EQ(CaretLinesOutside(), "") << "resume typed";
}

// Tab reaches a button; a character typed there goes to the console at its
// caret, the focus with it, and the Enter after it is the console's. Space
// and Enter still press a focused button (main_window_test).
TEST_F(InView, a_character_typed_on_a_focused_button_goes_to_the_console)
{
    Line(QStringLiteral("H2O"));
    for (const char* name : {"Command1", "Command2", "Command3", "Command4"}) {
        QPushButton* button = Button(name);
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([button] { return button->hasFocus(); }));
        // Each key goes where the keyboard's would: to the focused widget.
        for (const QChar c : QStringLiteral("NaCl"))
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        EXPECT_TRUE(text1()->hasFocus()) << name;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(text1()->Text().ends_with("NaCl\r\n=  58.44\r\n")) << name << ": " << text1()->Text();
    }
    // Ctrl with a letter on a button stays the window's key (Ctrl+A selects
    // the console's text), and types nothing.
    Button("Command1")->setFocus(Qt::TabFocusReason);
    const std::string before = text1()->Text();
    QTest::keyClick(Button("Command1"), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(text1()->Text(), before);
}

// F3 opens the composition window without the focus; Ctrl+C there with
// nothing selected copies the whole table, its header line first.
TEST_F(InView, the_composition_window_leaves_the_focus_and_copies_its_whole_table)
{
    Line(QStringLiteral("CuSO4+5H2O"));
    QTest::keyClick(text1(), Qt::Key_F3);
    auto* composition = window_->findChild<CompositionWindow*>();
    ASSERT_NE(composition, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([composition] { return composition->isVisible(); }));
    EXPECT_TRUE(composition->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(text1()->hasFocus());
    EXPECT_EQ(QApplication::activeWindow(), window_.get());
    Line(QStringLiteral("NaCl"));
    EXPECT_TRUE(text1()->Text().ends_with("NaCl\r\n=  58.44\r\n"));

    auto* table = composition->findChild<QTableWidget*>(QStringLiteral("CompositionTable"));
    table->clearSelection();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Element\tCount\tMass\tMass %\n"
                                                                "Cl\t1\t35.45\t60.66\n"
                                                                "Na\t1\t22.99\t39.34\n"));
    // The same from the window's other controls.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(composition, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("Element\tCount")));
    // A number has no table: the clipboard stays as it was.
    Line(QStringLiteral("18"));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(composition, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
}

}  // namespace
}  // namespace zelk
