#pragma once
// A key sent to the program's own window as if typed: it is handled after
// the event being handled now, by the window's focused control or the window.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace zelk {

inline void SendKey(QWidget* window, Qt::Key key)
{
    QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

}  // namespace zelk
