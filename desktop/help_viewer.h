#pragma once
// What F1, "help" and the "?" button open.

#include <memory>
#include <optional>
#include <string>

namespace zelk {

class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    // Opens the help file named at start-up, or the program's own help page
    // when there is no such file. Returns nothing on success, else a message
    // for the user.
    virtual std::optional<std::string> Open(const std::string& helpFile) = 0;
};

// The help file of the working folder, when it is a normal file there, goes
// to the desktop's handler for its kind of file. Otherwise, and also when the
// desktop has no program for it, the help page "zelk-help.html" shipped with
// Zelk opens in the program's own help window (desktop/help_window.h); one
// such window at a time, brought to the front when asked again.
std::unique_ptr<HelpViewer> MakeDesktopHelpViewer();

}  // namespace zelk
