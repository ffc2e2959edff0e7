#pragma once
// A modal question with buttons of its own, for the window's questions about
// the user's work (a folder in use, a save that failed).

#include <initializer_list>

#include <QMessageBox>
#include <QString>

class QWidget;

namespace zelk {

struct QuestionButton {
    QString caption;
    QString objectName;  // what the tests find the button by
    QMessageBox::ButtonRole role;
};

// Shows a warning box titled `title` with `text` over `parent` (a window of
// its own when null) and the buttons in the order given; `objectName` names
// the box. Returns the index of the button pressed: `defaultIndex` is the one
// Enter presses, `escapeIndex` the one Escape or closing the box counts as.
int Ask(QWidget* parent, const QString& title, const QString& text, const QString& objectName,
        std::initializer_list<QuestionButton> buttons, int defaultIndex, int escapeIndex);

}  // namespace zelk
