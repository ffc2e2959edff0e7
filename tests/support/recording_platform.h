#pragma once
// Stand-ins for the desktop services that record what they were asked to do,
// for tests of the windows. Each can be told to fail with a message.

#include <optional>
#include <string>
#include <vector>

#include "desktop/browser.h"
#include "desktop/help_viewer.h"
#include "desktop/launcher.h"

namespace zelk::test {

class RecordingLauncher : public Launcher {
public:
    std::optional<std::string> Start(const std::string& commandLine) override
    {
        started.push_back(commandLine);
        return failWith;
    }

    std::vector<std::string> started;     // every command line, in order
    std::optional<std::string> failWith;  // returned by Start when set
};

class RecordingBrowser : public Browser {
public:
    std::optional<std::string> Navigate(const std::string& url) override
    {
        calls.push_back("navigate " + url);
        return failWith;
    }
    std::optional<std::string> SetVisible(bool visible) override
    {
        calls.emplace_back(visible ? "visible" : "hidden");
        return failWith;
    }

    std::vector<std::string> calls;       // "navigate URL", "visible", "hidden", in order
    std::optional<std::string> failWith;  // returned by every call when set
};

class RecordingHelpViewer : public HelpViewer {
public:
    std::optional<std::string> Open(const std::string& helpFile) override
    {
        opened.push_back(helpFile);
        return failWith;
    }

    std::vector<std::string> opened;      // the help file names, in order
    std::optional<std::string> failWith;  // returned by Open when set
};

}  // namespace zelk::test
