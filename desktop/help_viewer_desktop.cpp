#include <QDesktopServices>
#include <QDir>
#include <QString>
#include <QUrl>

#include "runtime/data_dir.h"
#include "runtime/files.h"
#include "desktop/help_viewer.h"

namespace zelk {
namespace {

bool OpenLocalFile(const std::string& name)
{
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(name)));
    return QDesktopServices::openUrl(QUrl::fromLocalFile(absolute));
}

class DesktopHelpViewer final : public HelpViewer {
public:
    std::optional<std::string> Open(const std::string& helpFile) override
    {
        const bool haveFile = FileExists(helpFile);
        if (haveFile && OpenLocalFile(helpFile))
            return std::nullopt;
        const std::optional<std::string> ownPage = FindDataFile("zelk-help.html");
        if (ownPage && OpenLocalFile(*ownPage))
            return std::nullopt;
        if (ownPage)
            return "The help page " + *ownPage + " could not be opened: the desktop has no program for it.";
        if (haveFile)
            return "The help file " + helpFile +
                   " could not be opened, and the help page zelk-help.html is not installed.";
        return "There is no help file " + helpFile +
               " in the working folder, and the help page zelk-help.html is not installed.";
    }
};

}  // namespace

std::unique_ptr<HelpViewer> MakeDesktopHelpViewer() { return std::make_unique<DesktopHelpViewer>(); }

}  // namespace zelk
