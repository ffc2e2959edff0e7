#pragma once
// The Japanese gothic font of the element list.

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

}  // namespace zelk
