#pragma once
// The program icon of the windows, in the sizes built into the program
// (those of a title bar, a task bar and a window switcher).

#include <QIcon>

namespace zelk {

// The application's icon when the program has set one, else the icon read
// from the resources.
QIcon AppIcon();

}  // namespace zelk
