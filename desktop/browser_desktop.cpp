/*
 * Holds the address given last and checks it only when the page is to be shown, so a missing or
 * unusable address is reported by SetVisible, while Navigate always succeeds.
 */
#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "desktop/browser.h"

namespace zelk {
namespace {

class DesktopBrowser final : public Browser {
public:
    std::optional<std::string> Navigate(const std::string& url) override
    {
        address_ = url;
        return std::nullopt;
    }

    std::optional<std::string> SetVisible(bool visible) override
    {
        if (!visible)
            return std::nullopt;
        if (address_.empty())
            return std::string("No home page address is set. Give one with --home-page or ZELK_HOME_PAGE.");
        const QUrl url = QUrl::fromUserInput(QString::fromStdString(address_));
        if (!url.isValid())
            return "\"" + address_ + "\" is not an address that can be shown.";
        // Success means the desktop took the request, not that the page loaded.
        if (!QDesktopServices::openUrl(url))
            return "The page " + address_ + " could not be opened: the desktop has no program for it.";
        return std::nullopt;
    }

private:
    // Kept after a failed showing, so SetVisible(true) can be tried again.
    std::string address_;
};

}  // namespace

std::unique_ptr<Browser> MakeDesktopBrowser() { return std::make_unique<DesktopBrowser>(); }

}  // namespace zelk
