#include "desktop/app_icon.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QResource>
#include <QString>

namespace zelk {

namespace {

// The side of an icon resource named zelk-<N>.argb; 0 for any other name.
int IconSide(const QString& file)
{
    const QString prefix = QStringLiteral("zelk-");
    const QString suffix = QStringLiteral(".argb");
    if (!file.startsWith(prefix) || !file.endsWith(suffix))
        return 0;
    bool ok = false;
    const int side = file.mid(prefix.size(), file.size() - prefix.size() - suffix.size()).toInt(&ok);
    return ok && side > 0 ? side : 0;
}

}  // namespace

QIcon AppIcon()
{
    // Once the program has given the application its icon, every window
    // shares it: building it again would cost the first showing of each
    // window what it cost the start-up.
    if (QIcon shared = QGuiApplication::windowIcon(); !shared.isNull())
        return shared;
    // Every size the build put into the resources, as premultiplied ARGB
    // pixels row by row (see tools/icon_pixels.cpp), stored uncompressed so
    // that they are used where they lie.
    QIcon icon;
    const QDir folder(QStringLiteral(":/zelk/icons"));
    for (const QString& file : folder.entryList(QDir::Files)) {
        const int side = IconSide(file);
        if (side == 0)
            continue;
        const QResource pixels(folder.filePath(file));
        const qint64 row = qint64{side} * 4;
        if (pixels.compressionAlgorithm() != QResource::NoCompression || pixels.size() != row * side)
            continue;
        const QImage image(pixels.data(), side, side, static_cast<qsizetype>(row),
                           QImage::Format_ARGB32_Premultiplied);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace zelk
