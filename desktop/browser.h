#pragma once
// The web browser object `ie` of the "web" command: it is told an address,
// then made visible, which shows the page.

#include <memory>
#include <optional>
#include <string>

namespace zelk {

class Browser {
public:
    virtual ~Browser() = default;
    // Each returns nothing on success, else a message for the user.
    virtual std::optional<std::string> Navigate(const std::string& url) = 0;
    virtual std::optional<std::string> SetVisible(bool visible) = 0;
};

// The desktop's own web browser: Navigate remembers the address, and
// SetVisible(true) hands it to the desktop's handler for addresses (a new
// page each time). Where the desktop has no browser for it, an HTML page of
// this computer (the shipped help page is the address when none is set)
// shows in the program's own help window (desktop/help_window.h), and any
// other address gives a message that names it and says no browser was
// found. SetVisible(false) does nothing: a browser of the desktop is not
// hidden from here.
std::unique_ptr<Browser> MakeDesktopBrowser();

}  // namespace zelk
