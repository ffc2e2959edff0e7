/*
 * Puts the choice after a failed save to the user through Ask and turns the index it returns into
 * an AfterFailedSave.
 */
#include "console/save_failed_question.h"

#include "desktop/question.h"

namespace zelk {

AfterFailedSave AskAfterFailedSave(QWidget* parent, const QString& reason, const QString& keptIn)
{
    // Both texts go into one arg call, which fills %1 and %2 in a single pass, so a "%2" inside
    // `reason` stays as it is. The closing 2 is the place of Cancel in the button list.
    const int answer = Ask(parent, QStringLiteral("Zelk: the console was not saved"),
                           QStringLiteral("The console could not be saved: %1.\n\n"
                                          "Retry tries again (after you have made room or fixed the folder). "
                                          "Quit without saving ends Zelk; the text is then kept only in the "
                                          "recovery copy \"%2\", which the next start offers to restore. "
                                          "Cancel keeps the window open.")
                               .arg(reason, keptIn),
                           QStringLiteral("SaveFailedQuestion"),
                           {{QStringLiteral("Retry"), QStringLiteral("Retry"), QMessageBox::AcceptRole},
                            {QStringLiteral("Quit without saving"), QStringLiteral("QuitWithoutSaving"),
                             QMessageBox::DestructiveRole},
                            {QStringLiteral("Cancel"), QStringLiteral("Cancel"), QMessageBox::RejectRole}},
                           0, 2);
    // Same order as the buttons above: answer 1 is QuitWithoutSaving. Moving a button means moving
    // its entry here.
    constexpr AfterFailedSave kAnswers[] = {AfterFailedSave::Retry, AfterFailedSave::QuitWithoutSaving,
                                            AfterFailedSave::Cancel};
    return kAnswers[answer];
}

}  // namespace zelk
