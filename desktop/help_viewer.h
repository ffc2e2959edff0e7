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

// Opens with the desktop's handler for files: the help file of the working
// folder when it is a normal file there, else (also when the desktop has no
// program for that file) the help page "zelk-help.html" shipped with Zelk.
std::unique_ptr<HelpViewer> MakeDesktopHelpViewer();

}  // namespace zelk
