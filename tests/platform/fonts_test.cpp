// The choice of the Japanese gothic font.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include "desktop/fonts.h"

namespace zelk {
namespace {

TEST(JapaneseFont, PrefersTheNamedGothicFamiliesInOrder)
{
    struct Case {
        QStringList installed;
        QStringList japanese;
        QString chosen;
    };
    const QString ms = QStringLiteral("ＭＳ Ｐゴシック");
    const std::vector<Case> cases = {
        {{"DejaVu Sans", "IPAPGothic", ms}, {"IPAPGothic", ms}, ms},
        {{"Noto Sans CJK JP", "IPAGothic", "IPAPGothic"}, {"Noto Sans CJK JP", "IPAGothic"}, "IPAPGothic"},
        {{"Noto Sans CJK JP", "IPAGothic"}, {}, "IPAGothic"},
        {{"ipapgothic"}, {}, "IPAPGothic"},  // family names match without regard to case
        {{"DejaVu Sans", "Noto Sans CJK JP"}, {}, "Noto Sans CJK JP"},
        {{"DejaVu Sans", "Takao Gothic", "VL Gothic"}, {"Takao Gothic", "VL Gothic"}, "Takao Gothic"},
        {{"DejaVu Sans"}, {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installed.join(", ").toStdString());
        EXPECT_EQ(ChooseJapaneseFamily(c.installed, c.japanese), c.chosen);
    }
}

TEST(JapaneseFont, InstalledChoiceCanWriteJapanese)
{
    const QFont font = JapaneseGothicFont(12);
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_FALSE(font.italic() || font.underline() || font.strikeOut());
    // The set-up installs a Japanese gothic font; the one in use must be it
    // or another that writes Japanese.
    const QString used = QFontInfo(font).family();
    EXPECT_TRUE(QFontDatabase::families().contains(used)) << used.toStdString();
    EXPECT_TRUE(QFontDatabase::writingSystems(used).contains(QFontDatabase::Japanese)) << used.toStdString();
}

}  // namespace
}  // namespace zelk
