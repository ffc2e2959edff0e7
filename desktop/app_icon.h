#pragma once
// The program icon, in every size shipped with it (16 to 256 pixels).

#include <QIcon>

namespace zelk {

QIcon AppIcon();

}  // namespace zelk
