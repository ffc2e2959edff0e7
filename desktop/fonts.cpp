/*
 * Chooses a Japanese font by walking a fixed order of preference over the installed families,
 * trims a font's layout work, and starts fontconfig's initialisation on a side thread.
 */
#include "desktop/fonts.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>

#include "runtime/side_thread.h"

namespace zelk {

QFont CheaperLayoutFont(QFont font)
{
    // Added to the strategy with an or, so flags the caller has already set survive.
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    font.setKerning(false);
    return font;
}

QString ChooseJapaneseFamily(const QStringList& installed, const QStringList& japanese)
{
    static const QStringList preferred = {
        QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"), QStringLiteral("IPAPゴシック"),
        QStringLiteral("IPAGothic"),      QStringLiteral("Noto Sans CJK JP"),
    };
    // The order of preference decides, not that of the system: with Noto Sans CJK JP and IPAGothic
    // both installed, IPAGothic is chosen.
    for (const QString& family : preferred) {
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    }
    return japanese.isEmpty() ? QString() : japanese.front();
}

QFont JapaneseGothicFont(int pointSize)
{
    QFont font;
    const QString family =
        ChooseJapaneseFamily(QFontDatabase::families(), QFontDatabase::families(QFontDatabase::Japanese));
    // Without a family the default font's own stays, and the style hint below guides the matching.
    if (!family.isEmpty())
        font.setFamilies({family});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(pointSize);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

std::future<void> StartReadingFontConfiguration()
{
    return RunBeside([] { (void)FcInit(); });
}

}  // namespace zelk
