#pragma once
// The program icon of the windows, in the sizes built into the program
// (those of a title bar, a task bar and a window switcher).

#include <QIcon>

namespace zelk {

QIcon AppIcon();

}  // namespace zelk
