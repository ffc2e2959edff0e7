#include "console/save_failed_question.h"

#include <QMessageBox>
#include <QPushButton>

namespace zelk {

AfterFailedSave AskAfterFailedSave(QWidget* parent, const QString& reason, const QString& keptIn)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Zelk: the console was not saved"),
                    QStringLiteral("The console could not be saved: %1.\n\n"
                                   "Retry tries again (after you have made room or fixed the folder). "
                                   "Quit without saving ends Zelk; the text is then kept only in the "
                                   "recovery copy \"%2\", which the next start offers to restore. "
                                   "Cancel keeps the window open.")
                        .arg(reason, keptIn),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("SaveFailedQuestion"));
    QPushButton* retry = box.addButton(QStringLiteral("Retry"), QMessageBox::AcceptRole);
    retry->setObjectName(QStringLiteral("Retry"));
    QPushButton* quit = box.addButton(QStringLiteral("Quit without saving"), QMessageBox::DestructiveRole);
    quit->setObjectName(QStringLiteral("QuitWithoutSaving"));
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Cancel"));
    box.setDefaultButton(retry);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == retry)
        return AfterFailedSave::Retry;
    if (box.clickedButton() == quit)
        return AfterFailedSave::QuitWithoutSaving;
    return AfterFailedSave::Cancel;
}

}  // namespace zelk
