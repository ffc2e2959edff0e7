// The recording stand-ins that window tests use in place of the desktop.

#include <gtest/gtest.h>

#include "tests/support/recording_platform.h"

namespace zelk::test {
namespace {

TEST(RecordingFakes, RecordInOrderAndFailWhenTold)
{
    RecordingLauncher launcher;
    Launcher& l = launcher;
    EXPECT_EQ(l.Start("calc.exe"), std::nullopt);
    launcher.failWith = "no editor";
    EXPECT_EQ(l.Start("notepad.exe "), "no editor");
    EXPECT_EQ(launcher.started, (std::vector<std::string>{"calc.exe", "notepad.exe "}));

    RecordingBrowser browser;
    Browser& b = browser;
    EXPECT_EQ(b.Navigate("file:///x.html"), std::nullopt);
    EXPECT_EQ(b.SetVisible(true), std::nullopt);
    browser.failWith = "gone";
    EXPECT_EQ(b.SetVisible(false), "gone");
    EXPECT_EQ(browser.calls, (std::vector<std::string>{"navigate file:///x.html", "visible", "hidden"}));

    RecordingHelpViewer help;
    HelpViewer& h = help;
    EXPECT_EQ(h.Open("Zelk.chm"), std::nullopt);
    help.failWith = "none";
    EXPECT_EQ(h.Open("Zelk.chm"), "none");
    EXPECT_EQ(help.opened, (std::vector<std::string>{"Zelk.chm", "Zelk.chm"}));
}

}  // namespace
}  // namespace zelk::test
