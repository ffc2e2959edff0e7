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
// page each time). SetVisible(false) does nothing: a browser of the desktop
// is not hidden from here.
std::unique_ptr<Browser> MakeDesktopBrowser();

}  // namespace zelk
