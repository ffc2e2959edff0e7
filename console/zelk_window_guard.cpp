// The main window's safeguards of the console: the recovery copy and its
// offer at start, the save at closing that may fail, the read-only window,
// and the word at start when the element data file is of no use.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "console/recovery_file.h"
#include "console/save_failed_question.h"
#include "console/save_file.h"
#include "console/text_area.h"
#include "console/zelk_window.h"

namespace zelk {

namespace {

std::string WorkingFolder()
{
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    return ec ? std::string(".") : here.string();
}

// Runs `work` once the event loop turns, while `context` exists.
void Soon(QObject* context, std::function<void()> work)
{
    auto* timer = new QTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, context, [timer, work = std::move(work)] {
        timer->deleteLater();
        work();
    });
    timer->start(0);
}

}  // namespace

void Zelk::StartSafeguards()
{
    if (safeguards_.readOnly) {
        setWindowTitle(windowTitle() + QStringLiteral(" (read-only)"));
        return;
    }
    recovery_ = new RecoveryKeeper(*text1_, safeguards_.recoveryDelay, this);
    std::optional<std::string> left = LeftRecovery();
    if (!left) {
        recovery_->Start();
        return;
    }
    if (left->empty()) {  // the console was empty: nothing to offer
        (void)RemoveRecovery();
        recovery_->Start();
        return;
    }
    // Asked once the window shows; until the user decides, the copy stays as
    // it is and nothing writes over it.
    Soon(this, [this, text = std::move(*left)] { OfferRecovery(text); });
}

void Zelk::OfferRecovery(const std::string& text)
{
    auto* box = new QMessageBox(
        QMessageBox::Question, QStringLiteral("Zelk: recovery copy"),
        QStringLiteral("The last Zelk in this folder ended without saving its console (the display or the "
                       "machine went away, or the program was killed).\n\n"
                       "Its console as it stood a few seconds before the end (%1 characters) is in the "
                       "recovery copy \"%2\" in\n%3\n\nRestore it into the console? Discard removes the copy.")
            .arg(QString::fromStdString(text).size())
            .arg(QString::fromLatin1(kRecoveryFileName), QString::fromStdString(WorkingFolder())),
        QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("RecoveryQuestion"));
    QPushButton* restore = box->addButton(QStringLiteral("Restore"), QMessageBox::AcceptRole);
    restore->setObjectName(QStringLiteral("Restore"));
    QPushButton* discard = box->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("Discard"));
    box->setDefaultButton(restore);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::buttonClicked, this, [this, restore, discard, text](QAbstractButton* clicked) {
        if (clicked == restore) {
            text1_->SetText(text);
        } else if (clicked == discard) {
            if (Result<void> removed = RemoveRecovery(); !removed)
                ShowProblem(QString::fromStdString(removed.error().message));
        } else {
            return;
        }
        recovery_->Start();
    });
    box->open();
}

void Zelk::ReportElementFile(const Result<int>& count)
{
    std::string problem;
    if (!count)
        problem = count.error().message;
    else if (*count == 0)
        problem = "the element data file \"MW.DAT\" holds no element";
    else
        return;
    const std::string message = problem + " (looked for in the folder \"" + WorkingFolder() +
                                "\"). Every formula gives \"Unknown element\" until that folder holds one.";
    std::fprintf(stderr, "zelk: %s\n", message.c_str());
    // Shown once the console has its size; the next key hides it.
    Soon(this, [this, message] {
        lastMessages_ = {message};
        ShowMessages();
    });
}

// The save at closing. Gives false when the user chose to keep the window
// open.
bool Zelk::SaveAtClose()
{
    if (safeguards_.readOnly)
        return true;
    // The question about a former run's recovery copy is still open: the
    // console has not been used (the question holds the window), and a save
    // now would make the save file newer than the copy, which would then
    // never be offered again. Both files stay as they are.
    if (recovery_ != nullptr && !recovery_->Watching())
        return true;
    for (;;) {
        std::string error;
        if (SaveConsole(&error)) {
            // Saved: the recovery copy is of no more use.
            if (recovery_ != nullptr) {
                recovery_->Stop();
                if (Result<void> removed = RemoveRecovery(); !removed)
                    std::fprintf(stderr, "zelk: %s\n", removed.error().message.c_str());
            }
            return true;
        }
        if (quitSignal_ == 0) {
            askingAtClose_ = true;
            const AfterFailedSave choice = AskAfterFailedSave(this, QString::fromStdString(error),
                                                              QString::fromLatin1(kRecoveryFileName));
            askingAtClose_ = false;
            if (quitSignal_ == 0 && choice == AfterFailedSave::Retry)
                continue;
            if (quitSignal_ == 0 && choice == AfterFailedSave::Cancel)
                return false;
        }
        KeepRecoveryAtExit(error);
        exitStatus_ = 1;
        return true;
    }
}

// The console could not be saved and the program ends: its text goes to
// the recovery copy, which the next start offers, and the reason to
// standard error.
void Zelk::KeepRecoveryAtExit(const std::string& saveError)
{
    std::string kept;
    if (recovery_ != nullptr) {
        recovery_->Stop();
        const Result<Written> written = recovery_->WriteNow();
        kept = written ? "; its text is kept in the recovery copy \"" + std::string(kRecoveryFileName) +
                             "\", which the next start offers to restore"
                       : "; nor could it be kept: " + written.error().message;
    }
    std::fprintf(stderr, "zelk: %s%s\n", saveError.c_str(), kept.c_str());
}

void Zelk::CloseOnSignal(int signal)
{
    quitSignal_ = signal;
    if (askingAtClose_) {
        // The question is open inside the close that is under way: end it,
        // and that close goes on as for a signal.
        if (auto* box = findChild<QMessageBox*>(QStringLiteral("SaveFailedQuestion")))
            box->reject();
        return;
    }
    close();
}

}  // namespace zelk
