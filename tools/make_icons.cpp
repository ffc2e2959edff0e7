// Draws the Zelk icon (a water molecule weighed on a scale) at every shipped
// size and writes assets/icons/png/zelk-<N>.png. From 22 pixels up the
// figures are those of assets/icons/zelk.svg, on the same 32 x 32 grid,
// scaled. At 16 pixels that figure blurs, so the small icon is a figure of
// its own, drawn pixel by pixel on the 16 x 16 grid.
//
//   zelk_make_icons <output folder> <size>...

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace {

QPen Stroke(const char* colour, double width)
{
    QPen pen{QColor(colour)};
    pen.setWidthF(width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void RoundRect(QPainter& p, QRectF r, double radius, const char* fill, const char* stroke, double strokeWidth)
{
    p.setBrush(QColor(fill));
    if (stroke != nullptr)
        p.setPen(Stroke(stroke, strokeWidth));
    else
        p.setPen(Qt::NoPen);
    p.drawRoundedRect(r, radius, radius);
}

void Circle(QPainter& p, QPointF centre, double radius, const QColor& fill, const char* stroke, double strokeWidth)
{
    p.setBrush(fill);
    if (stroke != nullptr)
        p.setPen(Stroke(stroke, strokeWidth));
    else
        p.setPen(Qt::NoPen);
    p.drawEllipse(centre, radius, radius);
}

// The 16 x 16 icon. Rectangles lie on whole pixels, the round atoms fill
// boxes of whole pixels; only their rims are smoothed.
QImage DrawSmall()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);

    // scale: base with its display, stem, pan
    p.fillRect(2, 12, 12, 4, QColor("#263238"));
    p.fillRect(1, 13, 14, 2, QColor("#263238"));
    p.fillRect(2, 13, 12, 2, QColor("#455A64"));
    p.fillRect(5, 13, 6, 1, QColor("#B9F6CA"));
    p.fillRect(2, 10, 12, 2, QColor("#546E7A"));
    p.fillRect(3, 10, 10, 1, QColor("#B0BEC5"));
    p.fillRect(7, 8, 2, 2, QColor("#546E7A"));

    // molecule: bonds, then two hydrogens and the oxygen over them
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Stroke("#546E7A", 1.5));
    p.drawLine(QPointF(3, 3), QPointF(8, 6));
    p.drawLine(QPointF(13, 3), QPointF(8, 6));
    p.setPen(Qt::NoPen);
    for (const double left : {1.0, 11.0}) {
        p.setBrush(QColor("#37474F"));
        p.drawEllipse(QRectF(left, 1, 4, 4));
        p.setBrush(QColor("#E3F2FD"));
        p.drawEllipse(QRectF(left + 1, 2, 2, 2));
    }
    p.setBrush(QColor("#B71C1C"));
    p.drawEllipse(QRectF(5, 3, 6, 6));
    p.setBrush(QColor("#E53935"));
    p.drawEllipse(QRectF(6, 4, 4, 4));
    p.setRenderHint(QPainter::Antialiasing, false);
    QColor shine(Qt::white);
    shine.setAlphaF(0.55F);
    p.fillRect(7, 5, 1, 1, shine);
    p.end();
    return image;
}

QImage Draw(int size)
{
    if (size == 16)
        return DrawSmall();

    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);

    RoundRect(p, {3, 23.5, 26, 6.5}, 2, "#455A64", "#263238", 1);
    RoundRect(p, {11, 25.5, 10, 2.5}, 0.8, "#B9F6CA", nullptr, 0);
    RoundRect(p, {14, 22, 4, 1.5}, 0, "#546E7A", nullptr, 0);
    RoundRect(p, {4, 19.5, 24, 2.5}, 1.2, "#B0BEC5", "#546E7A", 1);

    p.setPen(Stroke("#546E7A", 2.5));
    p.drawLine(QPointF(16, 12.5), QPointF(5.5, 6));
    p.drawLine(QPointF(16, 12.5), QPointF(26.5, 6));

    Circle(p, {16, 12.5}, 6, QColor("#E53935"), "#B71C1C", 1);
    QColor shine(Qt::white);
    shine.setAlphaF(0.55F);
    Circle(p, {14, 10.5}, 1.7, shine, nullptr, 0);
    Circle(p, {5.5, 6}, 3.5, QColor("#E3F2FD"), "#37474F", 1.2);
    Circle(p, {26.5, 6}, 3.5, QColor("#E3F2FD"), "#37474F", 1.2);
    p.end();
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: zelk_make_icons <output folder> <size>...\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0) {
            std::fprintf(stderr, "zelk_make_icons: not a size: %s\n", argv[i]);
            return 2;
        }
        const QString name = QStringLiteral("%1/zelk-%2.png").arg(folder).arg(size);
        if (!Draw(size).save(name, "PNG")) {
            std::fprintf(stderr, "zelk_make_icons: cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    return 0;
}
