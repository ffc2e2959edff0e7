#pragma once
// What the window tests share once a window is up: showing it active,
// closing the message boxes a test left open, finding the help windows.

#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

#include "desktop/help_window.h"

namespace zelk::test {

// Shows the window and makes it the active one; false when it never became
// active.
[[nodiscard]] inline bool ShowActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// Closes every top-level message box still there, so that none outlives its
// test.
inline void CloseMessageBoxes()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            box->close();
    }
}

// The help windows shown now, top-level.
inline std::vector<HelpWindow*> VisibleHelpWindows()
{
    std::vector<HelpWindow*> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* help = qobject_cast<HelpWindow*>(w); help != nullptr && help->isVisible())
            windows.push_back(help);
    }
    return windows;
}

}  // namespace zelk::test
