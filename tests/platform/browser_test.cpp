// The desktop's browser where the desktop has none: the offscreen platform
// has no program for any address, and no handler is installed here. A page
// of this computer then shows in the program's own help window, and "web"
// with no address set so shows the shipped help page; another address is
// named in the message.

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include <memory>
#include <optional>
#include <string>

#include "console/text_area.h"
#include "console/zelk_window.h"
#include "desktop/browser.h"
#include "desktop/help_window.h"
#include "desktop/settings.h"
#include "tests/support/env_guard.h"
#include "tests/support/window_folder.h"
#include "tests/support/window_helpers.h"

namespace zelk {
namespace {

using test::VisibleHelpWindows;

std::string FileUrl(const std::string& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

// A working folder with MW.DAT, and a data folder of our own whose help page
// is a small one.
class NoBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(dir_ / "data");
        page_ = dir_.Write("data/zelk-help.html",
                           "<html><head><title>Own page</title></head><body><p>own help</p></body></html>");
        env_.Set("ZELK_DATA_DIR", dir_ / "data");
        env_.Unset("ZELK_HOME_PAGE");
    }
    void TearDown() override
    {
        test::CloseMessageBoxes();
        window_.reset();
        browser_.reset();
    }

    void OpenWindow(const std::string& homePage)
    {
        Desktop desktop;
        desktop.browser = browser_.get();
        desktop.homePage = homePage;
        window_ = std::make_unique<Zelk>(common_, desktop);
        ASSERT_TRUE(test::ShowActive(*window_));
    }
    void Line(const QString& text)
    {
        auto* console = window_->findChild<TextArea*>(QStringLiteral("Text1"));
        QTest::keyClicks(console, text);
        QTest::keyClick(console, Qt::Key_Return);
    }
    std::vector<QMessageBox*> Boxes() const
    {
        std::vector<QMessageBox*> boxes;
        for (QMessageBox* box : window_->findChildren<QMessageBox*>()) {
            if (box->isVisible())
                boxes.push_back(box);
        }
        return boxes;
    }

    test::WindowFolder dir_;  // current for the test's life; MW.DAT copied before the data folder changes
    test::EnvGuard env_;
    std::string page_;
    std::unique_ptr<Browser> browser_ = MakeDesktopBrowser();
    Common common_;
    std::unique_ptr<Zelk> window_;
};

TEST_F(NoBrowser, a_page_of_this_computer_shows_in_the_own_help_window_once)
{
    ASSERT_EQ(browser_->Navigate(FileUrl(page_)), std::nullopt);
    EXPECT_EQ(browser_->SetVisible(true), std::nullopt);
    const std::vector<HelpWindow*> shown = VisibleHelpWindows();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0]->Browser()->toPlainText(), QStringLiteral("own help"));
    EXPECT_EQ(shown[0]->windowTitle(), QStringLiteral("Own page"));

    // A second "web": the same window comes to the front.
    ASSERT_EQ(browser_->Navigate(FileUrl(page_)), std::nullopt);
    EXPECT_EQ(browser_->SetVisible(true), std::nullopt);
    EXPECT_EQ(VisibleHelpWindows(), shown);

    // A page that cannot be read says so, naming it.
    const std::string missing = FileUrl(dir_ / "data/missing.html");
    ASSERT_EQ(browser_->Navigate(missing), std::nullopt);
    const std::optional<std::string> message = browser_->SetVisible(true);
    ASSERT_TRUE(message.has_value());
    EXPECT_NE(message->find(missing), std::string::npos) << *message;
    EXPECT_NE(message->find("no browser was found"), std::string::npos) << *message;

    // The browser takes its window with it.
    QPointer<HelpWindow> window = shown[0];
    browser_.reset();
    EXPECT_TRUE(window.isNull());
}

TEST_F(NoBrowser, another_address_is_named_in_the_message)
{
    for (const std::string address : {"https://zelk.example/home", "ftp://zelk.example/", "file:///tmp/zelk.pdf"}) {
        SCOPED_TRACE(address);
        ASSERT_EQ(browser_->Navigate(address), std::nullopt);
        EXPECT_EQ(browser_->SetVisible(true),
                  std::optional<std::string>("The page " + address + " cannot be shown: no browser was found."));
    }
    EXPECT_TRUE(VisibleHelpWindows().empty());
}

TEST_F(NoBrowser, web_with_no_address_set_shows_the_shipped_help_page_in_the_own_window)
{
    OpenWindow(HomePageAddress(std::nullopt));
    Line(QStringLiteral("web"));
    ASSERT_TRUE(QTest::qWaitFor([] { return VisibleHelpWindows().size() == 1; }));
    EXPECT_EQ(VisibleHelpWindows()[0]->Browser()->toPlainText(), QStringLiteral("own help"));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(NoBrowser, web_with_an_address_set_names_it_and_says_no_browser_was_found)
{
    OpenWindow(HomePageAddress(std::string("https://zelk.example/home")));
    Line(QStringLiteral("web"));
    ASSERT_EQ(Boxes().size(), 1U);
    EXPECT_EQ(Boxes()[0]->text(),
              QStringLiteral("The page https://zelk.example/home cannot be shown: no browser was found."));
    EXPECT_TRUE(VisibleHelpWindows().empty());
}

}  // namespace
}  // namespace zelk
