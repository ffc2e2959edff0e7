#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "desktop/browser.h"
#include "desktop/help_window.h"

namespace zelk {
namespace {

class DesktopBrowser final : public Browser {
public:
    DesktopBrowser() = default;
    DesktopBrowser(const DesktopBrowser&) = delete;
    DesktopBrowser& operator=(const DesktopBrowser&) = delete;
    // The help window that stands in for a browser is a top-level window of
    // its own; it goes with the browser at the latest.
    ~DesktopBrowser() override { delete window_.data(); }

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
        if (QDesktopServices::openUrl(url))
            return std::nullopt;
        // No browser took it. A page of this computer (the shipped help
        // page, when no address is set) shows in the program's own help
        // window instead.
        const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
        if (url.isLocalFile() && (suffix == QLatin1String("html") || suffix == QLatin1String("htm")))
            return ShowInHelpWindow(url.toLocalFile());
        return "The page " + address_ + " cannot be shown: no browser was found.";
    }

private:
    // One such window at a time, brought to the front as it stands when the
    // same page is asked again.
    std::optional<std::string> ShowInHelpWindow(const QString& page)
    {
        if (window_.isNull() || page_ != page) {
            auto* window = new HelpWindow;
            QString error;
            if (!window->ShowPage(page, &error)) {
                delete window;
                return "The page " + address_ + " cannot be shown: no browser was found, and it cannot be read: " +
                       error.toStdString() + ".";
            }
            delete window_.data();
            window_ = window;
            page_ = page;
        }
        window_->show();
        window_->raise();
        window_->activateWindow();
        return std::nullopt;
    }

    std::string address_;
    QPointer<HelpWindow> window_;
    QString page_;  // the file the help window shows
};

}  // namespace

std::unique_ptr<Browser> MakeDesktopBrowser() { return std::make_unique<DesktopBrowser>(); }

}  // namespace zelk
