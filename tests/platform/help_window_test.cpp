// The program's own help window with the shipped help page, and the message
// box of a fault at start-up, driven as real widgets on the offscreen
// platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <string>

#include "desktop/help_window.h"
#include "desktop/startup_problem.h"
#include "tests/support/shipped_files.h"

namespace zelk {
namespace {

// Where the text `what` stands in the browser's viewport.
QPoint PointOf(QTextBrowser* browser, const QString& what)
{
    // The search starts at the top of the document, so a text that occurs more than once gives its
    // first place.
    const QTextCursor found = browser->document()->find(what);
    // A missing text gives a negative y, which the caller checks for before it clicks.
    if (found.isNull())
        return {-1, -1};
    QTextCursor middle(browser->document());
    // One past the start puts the cursor between the first two characters, so its centre lies
    // inside the link and not on its edge. cursorRect answers in viewport coordinates, which is
    // what a click on the viewport takes.
    middle.setPosition(found.selectionStart() + 1);
    return browser->cursorRect(middle).center();
}

// The top of the block that holds the anchor, in viewport coordinates.
int AnchorTop(QTextBrowser* browser, const QString& anchor)
{
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        // The anchor may sit on a piece of text within the block, so the fragments are looked
        // through first.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorNames().contains(anchor)) {
                QTextCursor cursor(block);
                return browser->cursorRect(cursor).top();
            }
        }
        // An anchor carried by the block's own formats does not show up among its fragments.
        if (block.charFormat().anchorNames().contains(anchor) ||
            block.blockFormat().property(QTextFormat::AnchorName).toString() == anchor) {
            return browser->cursorRect(QTextCursor(block)).top();
        }
    }
    // Far above any real position, so a missing anchor fails both the check that it lies below the
    // viewport and the later check against -2.
    return -100000;
}

class HelpWindowTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, while TearDown still runs.
    void SetUp() override
    {
        // On the heap, since closing this window deletes it.
        window = new HelpWindow;
        QString error;
        ASSERT_TRUE(window->ShowPage(QString::fromStdString(test::ShippedFile("zelk-help.html")), &error))
            << error.toStdString();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // After a test that closed the window the pointer is null, and deleting null does nothing.
    void TearDown() override { delete window.data(); }

    QPointer<HelpWindow> window;
};

TEST_F(HelpWindowTest, ShowsTheShippedPageFromItsTop)
{
    QTextBrowser* browser = window->Browser();
    EXPECT_EQ(window->windowTitle(), browser->documentTitle());
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("Zelk")));
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Getting started")));
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("使い方")));
    EXPECT_EQ(browser->verticalScrollBar()->value(), 0);
    EXPECT_EQ(QApplication::focusWidget(), browser);
}

TEST_F(HelpWindowTest, LinkToASectionScrollsThePageToIt)
{
    QTextBrowser* browser = window->Browser();
    // The contents list at the top: "Commands" leads to #en-commands.
    const QPoint link = PointOf(browser, QStringLiteral("Commands"));
    // The link must be in view to be clicked, and its target must start below the viewport;
    // otherwise the page could pass without having scrolled.
    ASSERT_GE(link.y(), 0);
    ASSERT_LT(link.y(), browser->viewport()->height());
    EXPECT_GT(AnchorTop(browser, QStringLiteral("en-commands")), browser->viewport()->height());

    QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, link);

    EXPECT_GT(browser->verticalScrollBar()->value(), 0);
    const int top = AnchorTop(browser, QStringLiteral("en-commands"));
    EXPECT_GE(top, -2);
    // The section must end up near the top: in a viewport 400 high, a top from -2 to 99 passes.
    EXPECT_LT(top, browser->viewport()->height() / 4);
    EXPECT_TRUE(window->isVisible());  // the page stayed in the window
    // fileName leaves out the fragment, so a jump to #en-commands still counts as the same page.
    EXPECT_EQ(browser->source().fileName(), QStringLiteral("zelk-help.html"));
}

TEST_F(HelpWindowTest, EscapeClosesTheWindow)
{
    QTest::keyClick(window->Browser(), Qt::Key_PageDown);
    EXPECT_TRUE(window->isVisible());  // other keys are the browser's
    EXPECT_GT(window->Browser()->verticalScrollBar()->value(), 0);

    // Escape with a modifier is not the closing key.
    QTest::keyClick(window->Browser(), Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(window->isVisible());

    QTest::keyClick(window->Browser(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    // Closing hides the window at once but only posts its deletion. No event loop runs here to
    // deliver that, so the test does it by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST(HelpWindow, UnreadablePageLeavesTheWindowAsItWas)
{
    HelpWindow window;
    const QString title = window.windowTitle();
    QString error;
    EXPECT_FALSE(window.ShowPage(QStringLiteral("/nonexistent/zelk-help.html"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(window.windowTitle(), title);
    EXPECT_TRUE(window.Browser()->toPlainText().isEmpty());
}

TEST(StartupProblem, IsShownInAMessageBoxAsWellAsOnStandardError)
{
    QString shown;
    bool wasModal = false;
    // Once the box runs its own event loop: read it, press its button.
    QTimer closer;
    // With a delay of 0 the timer fires as soon as the box's loop takes events. It has to be
    // started before the call, which does not return until the box is dismissed.
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // The application may have other top-level widgets; the cast gives null for those that
            // are no message box.
            if (box == nullptr || !box->isVisible())
                continue;
            shown = box->text();
            wasModal = box->isModal();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        }
    });
    closer.start(0);
    testing::internal::CaptureStderr();
    ReportStartupProblem("cannot create the folder \"/x/y\": Permission denied");
    // Just the first line is compared. Without a line break, npos + 1 wraps to 0 and leaves an
    // empty string, which fails the comparison.
    const std::string err = testing::internal::GetCapturedStderr();
    // The toolkit may add warnings of its own after it.
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), "zelk: cannot create the folder \"/x/y\": Permission denied\n");
    EXPECT_EQ(shown, QStringLiteral("Zelk cannot start: cannot create the folder \"/x/y\": Permission denied."));
    EXPECT_TRUE(wasModal);
}

}  // namespace
}  // namespace zelk
