// The browser, the help viewer and the home page address on the desktop.
// Addresses handed to the desktop are caught by handlers installed for the
// test, so nothing outside is started.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QObject>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop/browser.h"
#include "desktop/help_viewer.h"
#include "desktop/help_window.h"
#include "desktop/settings.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_folder.h"
#include "tests/support/window_helpers.h"

namespace zelk {
namespace {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher()
    {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Catch");
    }
    ~UrlCatcher() override
    {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    std::vector<std::string> opened;

public slots:
    void Catch(const QUrl& url) { opened.push_back(url.toString(QUrl::FullyEncoded).toStdString()); }
};

std::string FileUrl(const std::string& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

// A working folder and a data folder of our own; the names hold a blank so
// that the addresses must be encoded.
class DesktopServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(dir / "work dir");
        std::filesystem::create_directory(dir / "data dir");
        inWork.emplace(dir / "work dir");
        env.Set("ZELK_DATA_DIR", dir / "data dir");
        env.Unset("ZELK_HOME_PAGE");
    }
    void TearDown() override { inWork.reset(); }

    std::string Work(const std::string& name) const
    {
        return std::filesystem::canonical(dir / "work dir").string() + "/" + name;
    }

    test::TempDir dir;
    test::EnvGuard env;
    std::optional<test::InFolder> inWork;  // the working folder is current
    UrlCatcher catcher;
};

TEST_F(DesktopServicesTest, BrowserShowsTheAddressOnlyWhenMadeVisible)
{
    auto browser = MakeDesktopBrowser();
    EXPECT_EQ(browser->Navigate("https://example.org/zelk/?q=a b"), std::nullopt);
    EXPECT_TRUE(catcher.opened.empty());  // navigating alone shows nothing
    EXPECT_EQ(browser->SetVisible(true), std::nullopt);
    ASSERT_EQ(catcher.opened.size(), 1U);
    EXPECT_EQ(catcher.opened[0], "https://example.org/zelk/?q=a%20b");

    // A second "web": the same object navigates again and shows again.
    EXPECT_EQ(browser->Navigate(FileUrl(dir / "data dir/page.html")), std::nullopt);
    EXPECT_EQ(browser->SetVisible(true), std::nullopt);
    ASSERT_EQ(catcher.opened.size(), 2U);
    EXPECT_EQ(catcher.opened[1], FileUrl(dir / "data dir/page.html"));

    EXPECT_EQ(browser->SetVisible(false), std::nullopt);
    EXPECT_EQ(catcher.opened.size(), 2U);
}

TEST_F(DesktopServicesTest, BrowserWithoutAddressSaysSoAndOpensNothing)
{
    auto browser = MakeDesktopBrowser();
    const auto message = browser->SetVisible(true);
    ASSERT_TRUE(message.has_value());
    EXPECT_NE(message->find("ZELK_HOME_PAGE"), std::string::npos) << *message;
    EXPECT_EQ(browser->Navigate(""), std::nullopt);
    EXPECT_TRUE(browser->SetVisible(true).has_value());
    EXPECT_TRUE(catcher.opened.empty());
}

const char* const kSmallPage =
    "<html><head><title>Page title</title></head><body><p>top</p></body></html>";

TEST_F(DesktopServicesTest, HelpOpensTheWorkingFoldersHelpFile)
{
    dir.Write("work dir/Zelk.chm", "help");
    dir.Write("data dir/zelk-help.html", kSmallPage);
    EXPECT_EQ(MakeDesktopHelpViewer()->Open("Zelk.chm"), std::nullopt);
    EXPECT_EQ(catcher.opened, (std::vector<std::string>{FileUrl(Work("Zelk.chm"))}));
    EXPECT_TRUE(test::VisibleHelpWindows().empty());
}

TEST_F(DesktopServicesTest, HelpWithoutAHelpFileOpensTheOwnWindowOnce)
{
    dir.Write("data dir/zelk-help.html", kSmallPage);
    // A hidden file or a folder of that name is no help file.
    std::filesystem::create_directory(dir / "work dir/Zelk.chm");
    dir.Write("work dir/.hidden.chm", "help");
    auto viewer = MakeDesktopHelpViewer();
    EXPECT_EQ(viewer->Open("Zelk.chm"), std::nullopt);
    const std::vector<HelpWindow*> first = test::VisibleHelpWindows();
    ASSERT_EQ(first.size(), 1U);
    EXPECT_EQ(first[0]->windowTitle(), QStringLiteral("Page title"));
    EXPECT_EQ(first[0]->Browser()->toPlainText(), QStringLiteral("top"));

    // Asked again, the same window comes to the front.
    EXPECT_EQ(viewer->Open(".hidden.chm"), std::nullopt);
    EXPECT_EQ(test::VisibleHelpWindows(), first);
    EXPECT_TRUE(catcher.opened.empty());  // nothing went to the desktop

    // Closed by the user, it opens afresh.
    QPointer<HelpWindow> closed = first[0];
    closed->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(viewer->Open("Zelk.chm"), std::nullopt);
    EXPECT_EQ(test::VisibleHelpWindows().size(), 1U);

    // The viewer takes its window with it.
    viewer.reset();
    EXPECT_TRUE(test::VisibleHelpWindows().empty());
}

TEST_F(DesktopServicesTest, HelpFileTheDesktopCannotOpenFallsBackToTheOwnWindow)
{
    dir.Write("work dir/Zelk.chm", "help");
    dir.Write("data dir/zelk-help.html", kSmallPage);
    // No handler of our own for files: the offscreen platform has no program
    // for any, as a desktop without a viewer for the help file's kind.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    auto viewer = MakeDesktopHelpViewer();
    EXPECT_EQ(viewer->Open("Zelk.chm"), std::nullopt);
    EXPECT_EQ(test::VisibleHelpWindows().size(), 1U);
}

TEST_F(DesktopServicesTest, HelpWithoutTheHelpPageSaysWhatIsMissing)
{
    auto viewer = MakeDesktopHelpViewer();
    const std::optional<std::string> message = viewer->Open("Zelk.chm");
    ASSERT_TRUE(message.has_value());
    EXPECT_NE(message->find("zelk-help.html is not installed"), std::string::npos) << *message;
    EXPECT_NE(message->find("Zelk.chm"), std::string::npos) << *message;
    EXPECT_TRUE(test::VisibleHelpWindows().empty());
    EXPECT_TRUE(catcher.opened.empty());
}

TEST_F(DesktopServicesTest, HomePageAddressPrecedence)
{
    dir.Write("data dir/zelk-help.html", "<html></html>");
    const std::string page = FileUrl(dir / "data dir/zelk-help.html");
    EXPECT_NE(page.find("data%20dir"), std::string::npos);

    EXPECT_EQ(HomePageAddress(std::nullopt), page);
    EXPECT_EQ(HomePageAddress(std::string()), page);  // an empty option counts as none

    env.Set("ZELK_HOME_PAGE", "");
    EXPECT_EQ(HomePageAddress(std::nullopt), page);  // so does an empty setting
    env.Set("ZELK_HOME_PAGE", "https://zelk.example/home");
    EXPECT_EQ(HomePageAddress(std::nullopt), "https://zelk.example/home");
    EXPECT_EQ(HomePageAddress(std::string("https://other.example/")), "https://other.example/");
}

TEST_F(DesktopServicesTest, HomePageAddressOfARelativeDataFolderIsAbsolute)
{
    std::filesystem::create_directory(dir / "work dir/share");
    dir.Write("work dir/share/zelk-help.html", "<html></html>");
    env.Set("ZELK_DATA_DIR", "share");
    EXPECT_EQ(HomePageAddress(std::nullopt), FileUrl(Work("share/zelk-help.html")));
}

}  // namespace
}  // namespace zelk

#include "desktop_services_test.moc"
