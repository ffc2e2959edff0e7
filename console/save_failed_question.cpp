/*
 * Puts the choices left to the user as a window closes into boxes and turns the button pressed
 * into an enum value. The two questions build a text and a button list, hand them to Ask, and use
 * the number it returns as an index into an array of answers in the buttons' order. The file
 * dialog stands apart and gives a path in bytes, or nothing. Nothing is saved here and no state is
 * kept between calls: the caller acts on the answer.
 */
#include "console/save_failed_question.h"

#include <QFile>
#include <QFileDialog>

#include "desktop/question.h"

namespace zelk {

AfterFailedSave AskAfterFailedSave(QWidget* parent, const QString& reason, const QString& kept)
{
    // One arg call fills both places in a single pass, so a "%2" that happens to stand in the
    // error message stays as it is; two chained calls would replace it with the second text.
    const int answer =
        Ask(parent, QStringLiteral("Zelk: the console was not saved"),
            QStringLiteral("The console could not be saved: %1.\n\n%2\n\n"
                           "Retry tries again (after you have made room or fixed the folder). "
                           "Save to another file\u2026 writes the console to a file you choose. "
                           "Quit without saving ends Zelk. Cancel keeps the window open.")
                .arg(reason, kept),
            QStringLiteral("SaveFailedQuestion"),
            {{QStringLiteral("Retry"), QStringLiteral("Retry"), QMessageBox::AcceptRole},
             {QStringLiteral("Save to another file\u2026"), QStringLiteral("SaveElsewhere"), QMessageBox::ActionRole},
             {QStringLiteral("Quit without saving"), QStringLiteral("QuitWithoutSaving"),
              QMessageBox::DestructiveRole},
             {QStringLiteral("Cancel"), QStringLiteral("Cancel"), QMessageBox::RejectRole}},
            0, 3);
    // The answer is picked by position, so this array and the button list above must change
    // together: 0 is Retry, 3 is Cancel. The 3 that ends the call is Cancel's position too.
    constexpr AfterFailedSave kAnswers[] = {AfterFailedSave::Retry, AfterFailedSave::SaveElsewhere,
                                            AfterFailedSave::QuitWithoutSaving, AfterFailedSave::Cancel};
    return kAnswers[answer];
}

AtReadOnlyClose AskAtReadOnlyClose(QWidget* parent, const QString& folder, const QString& saveFile,
                                 const QString& backup, bool lockFree, const QString& problem)
{
    QString text = problem.isEmpty() ? QString() : problem + QStringLiteral("\n\n");
    text += QStringLiteral("This window is read-only, and its console holds text that is not in the save file "
                           "\"%1\" of the folder\n%2\n\n")
                .arg(saveFile, folder);
    if (lockFree) {
        text += QStringLiteral("The window that held the folder has closed. Save here writes this console to \"%1\"; "
                               "the other window's last save there is then kept as \"%2\". ")
                    .arg(saveFile, backup);
    }
    text += QStringLiteral("Save to another file\u2026 writes it to a file you choose. Quit without saving ends "
                           "Zelk and the text is lost. Cancel keeps the window open.");
    const QuestionButton saveHere{QStringLiteral("Save here"), QStringLiteral("SaveHere"), QMessageBox::AcceptRole};
    const QuestionButton elsewhere{QStringLiteral("Save to another file\u2026"), QStringLiteral("SaveElsewhere"),
                                   QMessageBox::ActionRole};
    const QuestionButton quit{QStringLiteral("Quit without saving"), QStringLiteral("QuitWithoutSaving"),
                              QMessageBox::DestructiveRole};
    const QuestionButton cancel{QStringLiteral("Cancel"), QStringLiteral("Cancel"), QMessageBox::RejectRole};
    const QString title = QStringLiteral("Zelk: the read-only console is not saved");
    const QString name = QStringLiteral("ReadOnlyCloseQuestion");
    // Without the lock there is no Save here, and each later button moves down by one: answer 1
    // means SaveElsewhere in this case but QuitWithoutSaving in the other. So each case has its
    // own array, and the position of Cancel given to Ask goes from 3 to 2.
    if (lockFree) {
        constexpr AtReadOnlyClose kAnswers[] = {AtReadOnlyClose::SaveHere, AtReadOnlyClose::SaveElsewhere,
                                              AtReadOnlyClose::QuitWithoutSaving, AtReadOnlyClose::Cancel};
        return kAnswers[Ask(parent, title, text, name, {saveHere, elsewhere, quit, cancel}, 0, 3)];
    }
    constexpr AtReadOnlyClose kAnswers[] = {AtReadOnlyClose::SaveElsewhere, AtReadOnlyClose::QuitWithoutSaving,
                                          AtReadOnlyClose::Cancel};
    return kAnswers[Ask(parent, title, text, name, {elsewhere, quit, cancel}, 0, 2)];
}

std::optional<std::string> AskFileToSaveTo(QWidget* parent, const QString& startFolder)
{
    QFileDialog dialog(parent, QStringLiteral("Zelk: save the console to"), startFolder);
    dialog.setObjectName(QStringLiteral("SaveElsewhereDialog"));
    // The widget dialog, the same on every desktop, and one the window can
    // end when a quit signal comes.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet, as a new file needs.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(QStringLiteral("Zelk-console.txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // The path leaves Qt in the byte form the system uses for file names, not as UTF-16.
    return QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
}

}  // namespace zelk
