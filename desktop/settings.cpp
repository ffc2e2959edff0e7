/*
 * Tries three sources for an address in turn and returns the first that is not empty; a given
 * address is passed on unchecked.
 */
#include "desktop/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QUrl>

#include <cstdlib>

#include "runtime/data_dir.h"

namespace zelk {

std::string HomePageAddress(const std::optional<std::string>& fromCommandLine)
{
    if (fromCommandLine && !fromCommandLine->empty())
        return *fromCommandLine;
    if (const char* fromEnv = std::getenv("ZELK_HOME_PAGE"); fromEnv != nullptr && *fromEnv != '\0')
        return fromEnv;
    if (std::optional<std::string> page = FindDataFile("zelk-help.html")) {
        const QString absolute = QDir::cleanPath(QFileInfo(QString::fromStdString(*page)).absoluteFilePath());
        const QUrl url = QUrl::fromLocalFile(absolute);
        // Fully encoded, the address stays plain ASCII: a blank in the path becomes "%20".
        return url.toString(QUrl::FullyEncoded).toStdString();
    }
    return {};
}

}  // namespace zelk
