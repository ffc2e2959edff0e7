#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "desktop/help_viewer.h"
#include "desktop/help_window.h"
#include "runtime/data_dir.h"
#include "runtime/files.h"

namespace zelk {
namespace {

bool OpenLocalFile(const std::string& name)
{
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(name)));
    return QDesktopServices::openUrl(QUrl::fromLocalFile(absolute));
}

class DesktopHelpViewer final : public HelpViewer {
public:
    DesktopHelpViewer() = default;
    DesktopHelpViewer(const DesktopHelpViewer&) = delete;
    DesktopHelpViewer& operator=(const DesktopHelpViewer&) = delete;
    // The help window is a top-level window of its own; it goes with the
    // viewer at the latest.
    ~DesktopHelpViewer() override { delete window_.data(); }

    std::optional<std::string> Open(const std::string& helpFile) override
    {
        if (FileExists(helpFile) && OpenLocalFile(helpFile))
            return std::nullopt;
        const std::optional<std::string> ownPage = FindDataFile("zelk-help.html");
        if (!ownPage)
            return "The help page zelk-help.html is not installed, and there is no help file " + helpFile +
                   " that could be opened in the working folder.";
        return ShowOwnPage(*ownPage);
    }

private:
    // An open help window is brought to the front as it stands, scrolled
    // where the user left it.
    std::optional<std::string> ShowOwnPage(const std::string& page)
    {
        if (window_.isNull()) {
            auto* window = new HelpWindow;
            QString error;
            if (!window->ShowPage(QString::fromStdString(page), &error)) {
                delete window;
                return "The help page " + page + " cannot be read: " + error.toStdString() + ".";
            }
            window_ = window;
        }
        window_->show();
        window_->raise();
        window_->activateWindow();
        return std::nullopt;
    }

    QPointer<HelpWindow> window_;
};

}  // namespace

std::unique_ptr<HelpViewer> MakeDesktopHelpViewer() { return std::make_unique<DesktopHelpViewer>(); }

}  // namespace zelk
