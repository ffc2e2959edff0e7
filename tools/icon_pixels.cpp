// Turns the icon's PNG files into the pixels the windows are given:
// premultiplied 32-bit ARGB words in the machine's byte order, row by row,
// with nothing around them. The program builds its icon from these without
// decoding anything at start-up.
//
//   zelk_icon_pixels <input PNG> <output file>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: zelk_icon_pixels <input PNG> <output file>\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]), QByteArrayLiteral("png"));
    const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || image.width() != image.height()) {
        std::fprintf(stderr, "zelk_icon_pixels: %s: %s\n", argv[1],
                     image.isNull() ? qPrintable(reader.errorString()) : "the icon is not square");
        return 1;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "zelk_icon_pixels: %s: %s\n", argv[2], qPrintable(out.errorString()));
        return 1;
    }
    const qsizetype row = qsizetype{image.width()} * 4;
    for (int y = 0; y < image.height(); ++y) {
        if (out.write(reinterpret_cast<const char*>(image.constScanLine(y)), row) != row) {
            std::fprintf(stderr, "zelk_icon_pixels: %s: %s\n", argv[2], qPrintable(out.errorString()));
            return 1;
        }
    }
    return out.flush() ? 0 : 1;
}
