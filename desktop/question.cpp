/*
 * Builds a message box from the caller's buttons, runs it modally and translates the pressed
 * button back into its position in the list. The box owns the buttons; the pointers kept here
 * serve only for that comparison.
 */
#include "desktop/question.h"

#include <vector>

#include <QPushButton>

namespace zelk {

int Ask(QWidget* parent, const QString& title, const QString& text, const QString& objectName,
        std::initializer_list<QuestionButton> buttons, int defaultIndex, int escapeIndex)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    box.setObjectName(objectName);
    std::vector<QPushButton*> added;
    for (const QuestionButton& b : buttons) {
        QPushButton* button = box.addButton(b.caption, b.role);
        button->setObjectName(b.objectName);
        added.push_back(button);
    }
    // Both indexes must lie within the list: at() throws std::out_of_range otherwise, also for an
    // empty list.
    box.setDefaultButton(added.at(static_cast<std::size_t>(defaultIndex)));
    box.setEscapeButton(added.at(static_cast<std::size_t>(escapeIndex)));
    box.exec();
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (box.clickedButton() == added[i])
            return static_cast<int>(i);
    }
    return escapeIndex;
}

}  // namespace zelk
