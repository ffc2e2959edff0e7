// The main window's safeguards of the console: the recovery copy and its
// offer at start, the save at closing that may fail, the read-only window,
// and the word at start when the element data file is of no use.

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include "console/large_text.h"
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
    QTimer::singleShot(0, this, [this, text = std::move(*left)] { OfferRecovery(text); });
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
            RestoreRecovery(text);
            return;
        }
        if (clicked != discard)
            return;
        if (Result<void> removed = RemoveRecovery(); !removed)
            ShowProblem(QString::fromStdString(removed.error().message));
        recovery_->Start();
    });
    box->open();
}

// The copy goes in as a Resume does: a big one stepwise, one the console
// cannot hold refused. The copy is watched, and so written over, only once
// all of it is in; until then a close saves nothing (as while the question
// is open), and an Escape that cancels the restore asks again.
void Zelk::RestoreRecovery(const std::string& text)
{
    QString widgetText = ToWidgetText(text);
    if (const std::optional<LongLine> line = FindLongLine(widgetText)) {
        KeepRefusedRecovery(LongLineReason(
            *line, QStringLiteral(" of the recovery copy \"%1\"").arg(QString::fromLatin1(kRecoveryFileName))));
        return;
    }
    if (widgetText.size() > kMaxConsoleCharacters) {
        KeepRefusedRecovery(SizeReason(widgetText.size()));
        return;
    }
    large_->ReplaceAll(std::move(widgetText));
    if (!large_->Loading()) {
        recovery_->Start();
        return;
    }
    connect(
        large_, &LargeText::finished, this,
        [this, text](bool completed) {
            if (completed)
                recovery_->Start();
            else
                QTimer::singleShot(0, this, [this, text] { OfferRecovery(text); });
        },
        Qt::SingleShotConnection);
}

// A recovery copy the console cannot take is moved aside, where nothing of
// this window writes it or removes it, and where the next start does not
// offer it again; it is not changed.
void Zelk::KeepRefusedRecovery(const QString& reason)
{
    const QString copy = QString::fromLatin1(kRecoveryFileName);
    const std::string aside = BackupNameOf(kRecoveryFileName);
    const QString folder = QString::fromStdString(WorkingFolder());
    std::error_code ec;
    std::filesystem::rename(kRecoveryFileName, aside, ec);
    QString kept;
    if (!ec) {
        kept = QStringLiteral("It is kept as it was, as \"%1\" in\n%2.").arg(QString::fromStdString(aside), folder);
        recovery_->Start();
    } else {
        // Left where it is: this window then keeps no recovery copy at all,
        // so that nothing writes over it.
        kept = QStringLiteral("It stays as it was, as \"%1\" in\n%2\n(it could not be renamed to \"%3\": %4); this "
                              "window keeps no recovery copy of its own.")
                   .arg(copy, folder, QString::fromStdString(aside), QString::fromStdString(ec.message()));
        delete recovery_;
        recovery_ = nullptr;
    }
    ShowProblem(QStringLiteral("The recovery copy was not restored: ") + reason + QStringLiteral(".\n") + kept);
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
    QTimer::singleShot(0, this, [this, message] {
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
    if (RecoveryQuestionOpen())
        return true;
    for (;;) {
        std::string error;
        if (SaveConsole(&error)) {
            exitStatus_ = 0;  // also after a session's end that could not save
            // Saved: the recovery copy is of no more use.
            if (recovery_ != nullptr) {
                recovery_->Stop();
                if (Result<void> removed = RemoveRecovery(); !removed)
                    std::fprintf(stderr, "zelk: %s\n", removed.error().message.c_str());
            }
            return true;
        }
        if (quitSignal_ == 0 && !quitWithoutSaving_) {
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

// The question about a former run's recovery copy is still open, or the
// copy is still going into the console: the console has not been used (the
// question and the load hold the window), and a save now would make the
// save file newer than the copy, which would then never be offered again.
// Both files stay as they are.
bool Zelk::RecoveryQuestionOpen() const { return recovery_ != nullptr && !recovery_->Watching(); }

// The console could not be saved and the program ends: its text goes to
// the recovery copy, which the next start offers, and the reason to
// standard error.
void Zelk::KeepRecoveryAtExit(const std::string& saveError, bool watchOn)
{
    std::string kept;
    if (recovery_ != nullptr) {
        recovery_->Stop();  // no write of its own runs beside this one
        const Result<Written> written = recovery_->WriteNow();
        kept = written ? "; its text is kept in the recovery copy \"" + std::string(kRecoveryFileName) +
                             "\", which the next start offers to restore"
                       : "; nor could it be kept: " + written.error().message;
        if (watchOn)
            recovery_->Start();
    }
    std::fprintf(stderr, "zelk: %s%s\n", saveError.c_str(), kept.c_str());
}

// Asking for leave to ask holds the session's end up for the other programs
// too: it is asked for only once the save has failed, and given back as
// soon as the question is answered.
void Zelk::CommitData(SessionEnd& session)
{
    if (safeguards_.readOnly || RecoveryQuestionOpen())
        return;
    // The console is kept in the recovery copy, and the close that follows
    // as the session ends asks nothing more while the console stays as it
    // is (the copy follows it on, should the session go on).
    const auto quitWithoutSaving = [this](const std::string& error) {
        KeepRecoveryAtExit(error, true);
        exitStatus_ = 1;
        quitWithoutSaving_ = true;
        connect(text1_->document(), &QTextDocument::contentsChanged, this, [this] { quitWithoutSaving_ = false; },
                Qt::SingleShotConnection);
    };
    for (;;) {
        std::string error;
        if (SaveConsole(&error))
            return;
        // A question already open (the close's) is not asked again.
        if (askingAtClose_ || quitSignal_ != 0 || !session.AllowsInteraction()) {
            quitWithoutSaving(error);
            return;
        }
        askingAtClose_ = true;
        const AfterFailedSave choice =
            AskAfterFailedSave(this, QString::fromStdString(error), QString::fromLatin1(kRecoveryFileName));
        askingAtClose_ = false;
        session.Release();
        if (quitSignal_ != 0) {
            // A quit signal ended the question: the window closes as for it.
            close();
            return;
        }
        switch (choice) {
        case AfterFailedSave::Retry:
            continue;
        case AfterFailedSave::QuitWithoutSaving:
            quitWithoutSaving(error);
            return;
        case AfterFailedSave::Cancel:
            session.Cancel();
            return;
        }
    }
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
