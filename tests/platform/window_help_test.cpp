// The main window with the desktop's own help viewer: F1, the ? button and
// the word "help" open the program's help window when the working folder
// holds no help file; "data" given again leaves the typing in the console.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include <filesystem>
#include <memory>
#include <vector>

#include "board/board.h"
#include "console/text_area.h"
#include "console/zelk_window.h"
#include "desktop/help_viewer.h"
#include "desktop/help_window.h"
#include "tests/support/window_folder.h"
#include "tests/support/window_helpers.h"
#include "tests/support/list_window.h"

namespace zelk {
namespace {

// Drives the main window with real key presses and clicks, and checks where the windows and the
// typing end up. The fixture joins a Zelk window to the desktop's help viewer and makes the
// console active before each test. Activation, focus and deletion arrive as events, so the tests
// poll for them through WaitFor. After another window was in front, BackToTheConsole must succeed
// before anything more is typed.
template <typename Pred>
bool WaitFor(Pred pred)
{
    // At most 300 waits of 10 ms, about three seconds in all; qWait keeps handling events
    // meanwhile.
    for (int i = 0; i < 300 && !pred(); ++i)
        QTest::qWait(10);
    return pred();
}

using test::VisibleHelpWindows;

class WindowHelp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window is given a bare pointer to the viewer, so the viewer is made first and, in
        // TearDown, goes last.
        help_ = MakeDesktopHelpViewer();
        Desktop desktop;
        desktop.help = help_.get();
        window_ = std::make_unique<Zelk>(common_, desktop);
        window_->show();
        ASSERT_TRUE(BackToTheConsole());
    }
    void TearDown() override
    {
        window_.reset();
        help_.reset();
    }

    TextArea* Text1() const { return window_->findChild<TextArea*>(QStringLiteral("Text1")); }
    QPushButton* HelpButton() const { return window_->findChild<QPushButton*>(QStringLiteral("Command3")); }
    Board* ListWindow() const { return window_->findChild<Board*>(); }

    bool BackToTheConsole()
    {
        window_->activateWindow();
        Text1()->setFocus();
        // An active window does not yet mean that the text field has the focus, so both are waited
        // for.
        return QTest::qWaitForWindowActive(window_.get()) &&
               WaitFor([this] { return Text1()->hasFocus(); });
    }
    void Line(const QString& text)
    {
        QTest::keyClicks(Text1(), text);
        QTest::keyClick(Text1(), Qt::Key_Return);
    }
    // Waits for the help window, checks it shows the shipped page, closes it
    // with Escape.
    void ExpectHelpWindowThenEscape(const char* how)
    {
        SCOPED_TRACE(how);
        ASSERT_TRUE(WaitFor([] { return VisibleHelpWindows().size() == 1; }));
        // Escape may delete the window, and a QPointer then turns null instead of dangling.
        QPointer<HelpWindow> help = VisibleHelpWindows()[0];
        EXPECT_TRUE(help->Browser()->toPlainText().contains(QStringLiteral("Getting started")));
        help->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(help));
        QTest::keyClick(help->Browser(), Qt::Key_Escape);
        EXPECT_TRUE(VisibleHelpWindows().empty());
        ASSERT_TRUE(BackToTheConsole());
    }

    test::WindowFolder dir_;  // current for the test's life
    Common common_;
    std::unique_ptr<HelpViewer> help_;
    std::unique_ptr<Zelk> window_;
};

TEST_F(WindowHelp, F1_button_and_word_open_the_own_help_window)
{
    QTest::keyClick(Text1(), Qt::Key_F1);
    ExpectHelpWindowThenEscape("F1");

    QTest::mouseClick(HelpButton(), Qt::LeftButton);
    ExpectHelpWindowThenEscape("the ? button");

    Line(QStringLiteral("help"));
    ExpectHelpWindowThenEscape("help");
    // F1 and the button leave nothing in the console; just the typed word and its line break are
    // there.
    EXPECT_EQ(Text1()->Text(), "help\r\n");
}

TEST_F(WindowHelp, data_again_keeps_the_typing_in_the_console)
{
    Line(QStringLiteral("data"));
    QPointer<Board> board = ListWindow();
    ASSERT_FALSE(board.isNull());
    ASSERT_TRUE(QTest::qWaitForWindowActive(board));

    ASSERT_TRUE(BackToTheConsole());
    Line(QStringLiteral("data"));
    // Gives the list time to come to the front, if it were going to, before the checks below.
    QTest::qWait(50);
    EXPECT_EQ(ListWindow(), board.data());
    EXPECT_EQ(QApplication::activeWindow(), window_.get());
    // The keys go to whichever widget has the focus, not to Text1 by name, so a focus lost to the
    // list would show up as missing text.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("H2O"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The 16 characters are 6 for each "data" line and 4 for "H2O" with its \r; what the console
    // prints after that is not compared.
    EXPECT_EQ(Text1()->Text().substr(0, 16), "data\r\ndata\r\nH2O\r");

    // Escape in the list closes it; "data" then opens a new one, active.
    board->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(board));
    QTest::keyClick(test::ListText(*board), Qt::Key_Escape);
    // The old list must be gone before "data" is typed again, or ListWindow could find it in place
    // of the new one.
    ASSERT_TRUE(WaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return board.isNull();
    }));
    ASSERT_TRUE(BackToTheConsole());
    Line(QStringLiteral("data"));
    ASSERT_NE(ListWindow(), nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowActive(ListWindow()));
}

}  // namespace
}  // namespace zelk
