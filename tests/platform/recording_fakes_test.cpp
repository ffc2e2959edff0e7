// The recording stand-ins that window tests use in place of the desktop.

#include <gtest/gtest.h>

#include "tests/support/recording_platform.h"

namespace zelk::test {
namespace {

TEST(RecordingFakes, RecordInOrderAndFailWhenTold)
{
    RecordingLauncher launcher;
    RecordingBrowser browser;
    RecordingHelpViewer help;
    Launcher& l = launcher;
    Browser& b = browser;
    HelpViewer& h = help;

    EXPECT_EQ(l.Start("calc.exe"), std::nullopt);
    EXPECT_EQ(b.Navigate("file:///x.html"), std::nullopt);
    EXPECT_EQ(b.SetVisible(true), std::nullopt);
    EXPECT_EQ(h.Open("Zelk.chm"), std::nullopt);

    // From here on the calls report failure, yet they must still be logged: "hidden", the second
    // "notepad.exe " and the second "Zelk.chm" below come from failing calls.
    launcher.failWith = "no editor";
    browser.failWith = "gone";
    help.failWith = "none";
    EXPECT_EQ(l.Start("notepad.exe "), "no editor");
    EXPECT_EQ(b.SetVisible(false), "gone");
    EXPECT_EQ(h.Open("Zelk.chm"), "none");

    EXPECT_EQ(launcher.started, (std::vector<std::string>{"calc.exe", "notepad.exe "}));
    EXPECT_EQ(browser.calls, (std::vector<std::string>{"navigate file:///x.html", "visible", "hidden"}));
    EXPECT_EQ(help.opened, (std::vector<std::string>{"Zelk.chm", "Zelk.chm"}));
}

}  // namespace
}  // namespace zelk::test
