#pragma once
// Contrast of two colours as the accessibility guidelines measure it: the
// ratio of their relative luminances, each plus 0.05 (1 for equal colours,
// 21 for black on white); 4.5 is the least for normal text.

#include <algorithm>
#include <cmath>

#include <QColor>
#include <QImage>
#include <QRect>

namespace zelk::test {

inline double RelativeLuminance(QColor colour)
{
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

inline double Contrast(QColor a, QColor b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour of the drawn pixel in `area` that stands out most from
// `background`: in a picture of text, the colour the glyphs' cores were drawn
// in.
inline QColor StrongestAgainst(const QImage& image, const QRect& area, QColor background)
{
    QColor strongest = background;
    double best = 1;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const double contrast = Contrast(pixel, background);
            if (contrast > best) {
                best = contrast;
                strongest = pixel;
            }
        }
    }
    return strongest;
}

}  // namespace zelk::test
