#include "desktop/app_icon.h"

#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QString>

namespace zelk {

QIcon AppIcon()
{
    // Once the program has given the application its icon, every window
    // shares it: loading it again decodes every size at once, a cost the
    // start-up and the first showing of each window would pay again.
    if (QIcon shared = QGuiApplication::windowIcon(); !shared.isNull())
        return shared;
    // Every size the build put into the resources (zelk-<N>.png).
    static const QRegularExpression name(QStringLiteral("^zelk-(\\d+)\\.png$"));
    QIcon icon;
    const QDir folder(QStringLiteral(":/zelk/icons"));
    for (const QString& file : folder.entryList(QDir::Files)) {
        const QRegularExpressionMatch m = name.match(file);
        if (!m.hasMatch())
            continue;
        const int size = m.captured(1).toInt();
        icon.addFile(folder.filePath(file), QSize(size, size));
    }
    return icon;
}

}  // namespace zelk
