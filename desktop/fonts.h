#pragma once
// The Japanese gothic font of the element list, and the desktop's font
// configuration read ahead of the first window.

#include <future>

#include <QFont>
#include <QString>
#include <QStringList>

namespace zelk {

// "ＭＳ Ｐゴシック" when it is installed, else the first installed of
// IPAPGothic, IPAPゴシック, IPAGothic and Noto Sans CJK JP, else the first
// installed family that can write Japanese; regular weight, not italic.
QFont JapaneseGothicFont(int pointSize);

// The choice behind it: `installed` lists the families of the system, and
// `japanese` those of them that can write Japanese. Empty when neither
// holds anything suitable.
QString ChooseJapaneseFamily(const QStringList& installed, const QStringList& japanese);

// `font` laid out without the optional shaping and kerning
// (QFont::PreferNoShaping, no kerning), for texts with very long lines:
// Latin letters, digits and signs look the same but for the spacing of a
// few pairs, a script that needs shaping is still shaped, and a long line
// lays out in a third to a half less time.
QFont CheaperLayoutFont(QFont font);

// Starts reading the desktop's font configuration (its files and the font
// caches) on a thread of its own, beside the caller (RunBeside). The first
// widget that shows text needs it, and reading it takes about as long as
// making the rest of the window; started before the toolkit, it is read
// while the toolkit connects to the display. The toolkit's own font set-up
// then finds it read; should it get there first, both reads are complete
// and one of them is kept.
std::future<void> StartReadingFontConfiguration();

}  // namespace zelk
