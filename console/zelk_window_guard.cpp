// The main window's safeguards of the console: the recovery copy and its
// offer at start, the save at closing that may fail, the read-only window,
// and the word at start when the element data file is of no use.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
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
#include "desktop/folder_lock.h"
#include "desktop/question.h"
#include "runtime/user_folder.h"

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
    LeftCopies left = FindLeftCopies(WorkingFolder(), DefaultStateFolder());
    if (!left.refused.empty()) {
        QString list;
        for (const std::string& what : left.refused) {
            std::fprintf(stderr, "zelk: a copy of a console was not read: %s\n", what.c_str());
            list += QStringLiteral("\n") + QString::fromStdString(what);
        }
        ShowProblem(QStringLiteral("A copy of a console was found but neither read nor offered, because it is not a "
                                   "file of your own (someone else may have put it there):") +
                    list);
    }
    if (left.copies.empty()) {
        recovery_->Start();
        return;
    }
    // Asked once the window shows; until the user decides, the copies stay
    // as they are and nothing writes over them.
    leftCopies_ = std::move(left.copies);
    QTimer::singleShot(0, this, [this] { OfferNextCopy(); });
}

// The copies are offered one at a time; after a Restore the others wait for
// the next start, after a Discard the next one is offered at once.
void Zelk::OfferNextCopy()
{
    if (leftCopies_.empty()) {
        recovery_->Start();
        return;
    }
    OfferRecovery(leftCopies_.front());
}

void Zelk::OfferRecovery(const LeftCopy& copy)
{
    const QString folder = QString::fromStdString(WorkingFolder());
    const QString name = QString::fromStdString(copy.name);
    const qsizetype characters = QString::fromStdString(copy.text).size();
    QString text;
    if (copy.folderCopy) {
        text = QStringLiteral("The last Zelk in this folder ended without saving its console (the display or the "
                              "machine went away, or the program was killed).\n\n"
                              "Its console as it stood a few seconds before the end (%1 characters) is in the "
                              "recovery copy \"%2\" in\n%3")
                   .arg(characters)
                   .arg(name, folder);
    } else if (copy.name.find('/') == std::string::npos) {
        text = QStringLiteral("A read-only Zelk window on this folder was ended while its console held text that "
                              "is not in the save file.\n\nIts console (%1 characters) is in the recovery copy "
                              "\"%2\" in\n%3")
                   .arg(characters)
                   .arg(name, folder);
    } else {
        text = QStringLiteral("A Zelk in this folder could write neither its save file nor its recovery copy, and "
                              "kept its console (%1 characters) in the emergency copy\n%2")
                   .arg(characters)
                   .arg(name);
    }
    text += QStringLiteral("\n\nRestore it into the console? Discard removes the copy.");
    if (leftCopies_.size() > 1)
        text += QStringLiteral(" %1 more copies wait to be offered.").arg(leftCopies_.size() - 1);
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Zelk: recovery copy"), text,
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("RecoveryQuestion"));
    QPushButton* restore = box->addButton(QStringLiteral("Restore"), QMessageBox::AcceptRole);
    restore->setObjectName(QStringLiteral("Restore"));
    QPushButton* discard = box->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("Discard"));
    box->setDefaultButton(restore);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::buttonClicked, this, [this, restore, discard, copy](QAbstractButton* clicked) {
        if (clicked == restore) {
            leftCopies_.clear();  // the others at the next start
            RestoreRecovery(copy);
            return;
        }
        if (clicked != discard)
            return;
        if (Result<void> removed = RemoveRecovery(copy.name); !removed)
            ShowProblem(QString::fromStdString(removed.error().message));
        if (!leftCopies_.empty())
            leftCopies_.erase(leftCopies_.begin());
        OfferNextCopy();
    });
    box->open();
}

// The copy goes in as a Resume does: a big one stepwise, one the console
// cannot hold refused. The copy is watched, and so written over, only once
// all of it is in; until then a close saves nothing (as while the question
// is open), and an Escape that cancels the restore asks again.
void Zelk::RestoreRecovery(const LeftCopy& copy)
{
    QString widgetText = ToWidgetText(copy.text);
    if (const std::optional<LongLine> line = FindLongLine(widgetText)) {
        KeepRefusedRecovery(
            LongLineReason(
                *line, QStringLiteral(" of the recovery copy \"%1\"").arg(QString::fromStdString(copy.name))),
            copy);
        return;
    }
    if (widgetText.size() > kMaxConsoleCharacters) {
        KeepRefusedRecovery(SizeReason(widgetText.size()), copy);
        return;
    }
    const auto restored = [this, copy] {
        if (!copy.folderCopy)
            restoredCopies_.push_back(copy.name);
        recovery_->Start();
    };
    large_->ReplaceAll(std::move(widgetText));
    if (!large_->Loading()) {
        restored();
        return;
    }
    connect(
        large_, &LargeText::finished, this,
        [this, copy, restored](bool completed) {
            if (completed) {
                restored();
            } else {
                leftCopies_.insert(leftCopies_.begin(), copy);
                QTimer::singleShot(0, this, [this] { OfferNextCopy(); });
            }
        },
        Qt::SingleShotConnection);
}

// A recovery copy the console cannot take is moved aside, where nothing of
// this window writes it or removes it, and where the next start does not
// offer it again; it is not changed.
void Zelk::KeepRefusedRecovery(const QString& reason, const LeftCopy& copy)
{
    const QString name = QString::fromStdString(copy.name);
    const std::string aside = BackupNameOf(copy.name);
    const QString folder = QString::fromStdString(WorkingFolder());
    std::error_code ec;
    std::filesystem::rename(copy.name, aside, ec);
    QString kept;
    if (!ec) {
        kept = QStringLiteral("It is kept as it was, as \"%1\" in\n%2.").arg(QString::fromStdString(aside), folder);
        recovery_->Start();
    } else if (!copy.folderCopy) {
        // Not the folder's own copy: nothing of this window writes over it.
        kept = QStringLiteral("It stays as it was, as \"%1\" (it could not be renamed to \"%2\": %3).")
                   .arg(name, QString::fromStdString(aside), QString::fromStdString(ec.message()));
        recovery_->Start();
    } else {
        // Left where it is: this window then keeps no recovery copy at all,
        // so that nothing writes over it.
        kept = QStringLiteral("It stays as it was, as \"%1\" in\n%2\n(it could not be renamed to \"%3\": %4); this "
                              "window keeps no recovery copy of its own.")
                   .arg(name, folder, QString::fromStdString(aside), QString::fromStdString(ec.message()));
        delete recovery_;
        recovery_ = nullptr;
    }
    ShowProblem(QStringLiteral("The recovery copy was not restored: ") + reason + QStringLiteral(".\n") + kept);
}

namespace {

// Blanks and line breaks only (a console cleared and saved): nothing there
// to resume.
bool OnlyBlankLines(const std::string& bytes)
{
    return bytes.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The first line of a text that is not blank, shortened for a question.
QString FirstLine(const std::string& text)
{
    constexpr qsizetype kShown = 60;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        const QString line = QString::fromUtf8(text.data() + at, static_cast<qsizetype>(end - at)).trimmed();
        if (!line.isEmpty())
            return line.size() > kShown ? line.left(kShown) + QStringLiteral("\u2026") : line;
        at = end + 1;
    }
    return {};
}

}  // namespace

std::optional<std::string> Zelk::ChooseResumeFile()
{
    const std::string name = kSaveFileName;
    // A save file that is a link, or another user's, may have been put
    // there to show this user's window a file it should not read (and the
    // next save would write it back as the user's own): read only when the
    // user says so, knowing what it is.
    struct stat st {};
    const bool linkOrOthers = ::lstat(name.c_str(), &st) == 0 &&
                              (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_uid != ::geteuid()));
    if (const std::string stranger = StrangerFile(name); linkOrOthers && !stranger.empty()) {
        const int answer = Ask(this, QStringLiteral("Zelk: the save file is not your own file"),
                               QString::fromStdString(stranger) +
                                   QStringLiteral(
                                       ".\n\nIn a folder that others can write, such a save file may have been put "
                                       "there to show you a file that is not yours, and the next save would keep its "
                                       "text as your own. Read it into the console all the same?"),
                               QStringLiteral("StrangeSaveFileQuestion"),
                               {{QStringLiteral("Read it"), QStringLiteral("ReadIt"), QMessageBox::AcceptRole},
                                {QStringLiteral("Cancel"), QStringLiteral("Cancel"), QMessageBox::RejectRole}},
                               1, 1);
        if (answer != 0)
            return std::nullopt;
        return name;
    }
    // A save file of nothing but blank lines, after a CLR and a close: the
    // console saved before is in the backup, which Resume offers.
    constexpr std::uintmax_t kBlankAtMost = 65536;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(name, ec);
    if (ec || size > kBlankAtMost || !FileExists(name))
        return name;
    const Result<std::string> saved = ReadWholeFile(name);
    if (!saved || !OnlyBlankLines(*saved))
        return name;
    const std::string backup = BackupNameOf(name);
    const Result<std::string> kept = ReadOwnFile(backup);
    if (!kept || OnlyBlankLines(*kept))
        return name;
    const QString date = QFileInfo(QString::fromStdString(backup)).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const int answer = Ask(
        this, QStringLiteral("Zelk: resume the backup?"),
        QStringLiteral("The save file \"%1\" holds nothing but blank lines (a CLR and a close save an empty "
                       "console). Its backup \"%2\", saved %3, holds the console saved before it, which begins\n"
                       "    %4\n\nResume the backup instead? Cancel leaves the console as it is.")
            .arg(QString::fromLatin1(kSaveFileName), QString::fromStdString(backup), date, FirstLine(*kept)),
        QStringLiteral("ResumeBackupQuestion"),
        {{QStringLiteral("Resume the backup"), QStringLiteral("ResumeBackup"), QMessageBox::AcceptRole},
         {QStringLiteral("Resume the empty save file"), QStringLiteral("ResumeSaveFile"), QMessageBox::DestructiveRole},
         {QStringLiteral("Cancel"), QStringLiteral("Cancel"), QMessageBox::RejectRole}},
        2, 2);
    if (answer == 0)
        return backup;
    if (answer == 1)
        return name;
    return std::nullopt;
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
        return CloseReadOnly();
    if (RecoveryQuestionOpen())
        return true;
    QString problem;  // of a save to another file a moment ago
    std::string error;
    for (;;) {
        error.clear();
        if (SaveConsole(&error)) {
            exitStatus_ = 0;  // also after a session's end that could not save
            RemoveCopiesAfterSave();
            return true;
        }
        if (quitSignal_ != 0 || quitWithoutSaving_)
            break;
        const AfterFailedSave choice = AskAboutFailedSave(error, problem);
        problem.clear();
        if (quitSignal_ != 0)
            break;
        switch (choice) {
        case AfterFailedSave::Retry: continue;
        case AfterFailedSave::Cancel: return false;
        case AfterFailedSave::SaveElsewhere:
            if (SaveElsewhere(&problem)) {
                exitStatus_ = 0;
                if (recovery_ != nullptr)
                    recovery_->Stop();
                return true;
            }
            if (quitSignal_ != 0)
                break;
            continue;
        case AfterFailedSave::QuitWithoutSaving: break;
        }
        break;
    }
    KeepRecoveryAtExit(error);
    exitStatus_ = 1;
    return true;
}

void Zelk::RemoveCopiesAfterSave()
{
    // Saved: the recovery copy is of no more use, nor are the copies the
    // console was restored from.
    if (recovery_ != nullptr) {
        recovery_->Stop();
        if (Result<void> removed = RemoveRecovery(); !removed)
            std::fprintf(stderr, "zelk: %s\n", removed.error().message.c_str());
    }
    if (!emergencyCopy_.empty())
        restoredCopies_.push_back(emergencyCopy_);
    emergencyCopy_.clear();
    for (const std::string& name : restoredCopies_) {
        if (Result<void> removed = RemoveRecovery(name); !removed)
            std::fprintf(stderr, "zelk: %s\n", removed.error().message.c_str());
    }
    restoredCopies_.clear();
}

// The question about a former run's recovery copy is still open, or the
// copy is still going into the console: the console has not been used (the
// question and the load hold the window), and a save now would make the
// save file newer than the copy, which would then never be offered again.
// Both files stay as they are.
bool Zelk::RecoveryQuestionOpen() const { return recovery_ != nullptr && !recovery_->Watching(); }

Zelk::KeptConsole Zelk::KeepConsoleNow(bool watchOn)
{
    KeptConsole kept;
    const QString raw = text1_->document()->toRawText();
    const auto write = [&raw](const std::string& name) {
        ConsolePieces pieces(raw);
        return WriteRecovery([&pieces] { return pieces.Next(); }, name);
    };
    std::string here;
    if (safeguards_.readOnly) {
        here = ReadOnlyRecoveryName(static_cast<long>(::getpid()));
    } else if (recovery_ != nullptr) {
        recovery_->Stop();  // no write of its own runs beside this one
        here = kRecoveryFileName;
    } else {
        kept.failures = "this window keeps no recovery copy, so that a copy it could not restore stays as it is";
    }
    if (!here.empty()) {
        const Result<Written> written = write(here);
        if (recovery_ != nullptr && watchOn)
            recovery_->Start();
        if (written) {
            kept.path = here;
            return kept;
        }
        kept.failures = written.error().message;
    }
    // Nothing could be written here: the state folder, out of the way.
    kept.emergency = true;
    if (!emergencyCopy_.empty()) {
        if (const Result<Written> written = write(emergencyCopy_); written) {
            kept.path = emergencyCopy_;
            return kept;
        }
    }
    ConsolePieces pieces(raw);
    const Result<std::string> copy =
        WriteEmergencyCopy([&pieces] { return pieces.Next(); }, WorkingFolder(), DefaultStateFolder());
    if (copy) {
        kept.path = emergencyCopy_ = *copy;
    } else {
        kept.failures += "; " + copy.error().message;
    }
    return kept;
}

AfterFailedSave Zelk::AskAboutFailedSave(const std::string& error, const QString& problem)
{
    // The copy is written before the question, so that the question can say
    // where the text is, or that it is nowhere.
    const QString kept = KeptForQuestion(KeepConsoleNow(true));
    askingAtClose_ = true;
    const AfterFailedSave choice = AskAfterFailedSave(
        this, QString::fromStdString(error), problem.isEmpty() ? kept : problem + QStringLiteral("\n\n") + kept);
    askingAtClose_ = false;
    return choice;
}

QString Zelk::KeptForQuestion(const KeptConsole& kept) const
{
    const QString failures = QString::fromStdString(kept.failures);
    if (kept.path.empty())
        return QStringLiteral("Neither a recovery copy nor an emergency copy could be written (%1): "
                              "Quit without saving loses the console.")
            .arg(failures);
    const QString path = QString::fromStdString(kept.path);
    if (kept.emergency)
        return QStringLiteral("The recovery copy could not be written either (%1). The console as it is now is "
                              "kept in the emergency copy\n%2\nwhich the next start in this folder offers to "
                              "restore: Quit without saving loses nothing.")
            .arg(failures, path);
    return QStringLiteral("The console as it is now is kept in the recovery copy \"%1\" in\n%2\nwhich the next "
                          "start in this folder offers to restore: Quit without saving loses nothing.")
        .arg(path, QString::fromStdString(WorkingFolder()));
}

// The console could not be saved and the program ends: its text goes to
// the recovery copy (or the emergency copy), which the next start offers,
// and the reason to standard error.
void Zelk::KeepRecoveryAtExit(const std::string& saveError, bool watchOn)
{
    const KeptConsole kept = KeepConsoleNow(watchOn);
    std::string words;
    if (kept.path.empty())
        words = "; nor could it be kept: " + kept.failures;
    else if (kept.emergency)
        words = "; the recovery copy could not be written either (" + kept.failures +
                "); its text is kept in the emergency copy \"" + kept.path +
                "\", which the next start in this folder offers to restore";
    else
        words = "; its text is kept in the recovery copy \"" + kept.path + "\", which the next start offers to restore";
    std::fprintf(stderr, "zelk: %s%s\n", saveError.c_str(), words.c_str());
}

bool Zelk::HoldsUnsavedText() const
{
    if (text1_->IsEmpty())
        return false;
    const std::string text = text1_->Text();
    // Not through a link, nor from a FIFO that would hold the close up: a
    // save file that is not the user's own does not count as holding it.
    const Result<std::string> saved = ReadOwnFile(kSaveFileName);
    if (!saved)
        return true;
    // A save writes the console and a line break; a Resume of the file
    // gives its bytes as they are.
    return !(*saved == text || (saved->size() == text.size() + 2 && saved->compare(0, text.size(), text) == 0 &&
                                saved->compare(text.size(), 2, "\r\n") == 0));
}

bool Zelk::SaveElsewhere(QString* problem)
{
    askingAtClose_ = true;
    const std::optional<std::string> file = AskFileToSaveTo(this, QDir::homePath());
    askingAtClose_ = false;
    if (!file || quitSignal_ != 0)
        return false;
    ConsolePieces text = large_->TextToSave();
    const Result<Written> saved = TextSave([&text] { return text.Next(); }, *file);
    if (saved) {
        std::fprintf(stderr, "zelk: the console was saved to \"%s\"\n", file->c_str());
        return true;
    }
    *problem = QStringLiteral("The console could not be saved to \"%1\" either: %2.")
                   .arg(QString::fromStdString(*file), QString::fromStdString(saved.error().message));
    return false;
}

// A read-only window never writes the folder's save file on its own. At
// its close it asks what to do with a console that is not in the save
// file; at a quit signal, where nobody can be asked, it keeps the console
// in a recovery copy of its own, which the next window on the folder
// offers, and ends with status 1.
bool Zelk::CloseReadOnly()
{
    if (quitWithoutSaving_ || !HoldsUnsavedText())
        return true;
    QString problem;
    while (quitSignal_ == 0) {
        // The other window may have gone meanwhile: its lock is free then,
        // and held by this window while it saves here.
        FolderLock probe;
        const bool free = probe.Take() == FolderLock::State::Held;
        askingAtClose_ = true;
        const AtReadOnlyClose choice =
            AskAtReadOnlyClose(this, QString::fromStdString(WorkingFolder()), QString::fromLatin1(kSaveFileName),
                               QString::fromStdString(BackupNameOf(kSaveFileName)), free, problem);
        askingAtClose_ = false;
        problem.clear();
        if (quitSignal_ != 0)
            break;
        switch (choice) {
        case AtReadOnlyClose::Cancel: return false;
        case AtReadOnlyClose::QuitWithoutSaving: return true;
        case AtReadOnlyClose::SaveElsewhere:
            if (SaveElsewhere(&problem))
                return true;
            continue;
        case AtReadOnlyClose::SaveHere: {
            std::string error;
            if (SaveConsole(&error))
                return true;
            problem = QString::fromStdString(error) + QStringLiteral(".");
            continue;
        }
        }
    }
    const KeptConsole kept = KeepConsoleNow(false);
    if (kept.path.empty())
        std::fprintf(stderr, "zelk: this read-only window's console is not in the save file, and it could not be "
                             "kept: %s\n", kept.failures.c_str());
    else
        std::fprintf(stderr, "zelk: this read-only window's console is not in the save file; it is kept in \"%s\"%s, "
                             "which the next window on this folder offers to restore\n",
                     kept.path.c_str(), kept.emergency ? " (the folder could not take it)" : "");
    exitStatus_ = 1;
    return true;
}

void Zelk::AskNoMoreWhileUnchanged()
{
    quitWithoutSaving_ = true;
    connect(text1_->document(), &QTextDocument::contentsChanged, this, [this] { quitWithoutSaving_ = false; },
            Qt::SingleShotConnection);
}

// Asking for leave to ask holds the session's end up for the other programs
// too: it is asked for only once the save has failed, and given back as
// soon as the question is answered.
void Zelk::CommitData(SessionEnd& session)
{
    if (RecoveryQuestionOpen())
        return;
    if (safeguards_.readOnly) {
        if (quitWithoutSaving_ || askingAtClose_ || !HoldsUnsavedText())
            return;
        if (quitSignal_ == 0 && session.AllowsInteraction()) {
            const bool closes = CloseReadOnly();
            session.Release();
            if (!closes) {
                session.Cancel();
                return;
            }
        } else {
            const int signal = quitSignal_;
            quitSignal_ = quitSignal_ != 0 ? quitSignal_ : SIGTERM;  // nobody can be asked: as for a signal
            (void)CloseReadOnly();
            quitSignal_ = signal;
        }
        AskNoMoreWhileUnchanged();  // decided
        return;
    }
    // The console is kept in the recovery copy, and the close that follows
    // as the session ends asks nothing more while the console stays as it
    // is (the copy follows it on, should the session go on).
    const auto quitWithoutSaving = [this](const std::string& error) {
        KeepRecoveryAtExit(error, true);
        exitStatus_ = 1;
        AskNoMoreWhileUnchanged();
    };
    QString problem;
    for (;;) {
        std::string error;
        if (SaveConsole(&error))
            return;
        // A question already open (the close's) is not asked again.
        if (askingAtClose_ || quitSignal_ != 0 || !session.AllowsInteraction()) {
            quitWithoutSaving(error);
            return;
        }
        const AfterFailedSave choice = AskAboutFailedSave(error, problem);
        problem.clear();
        if (choice == AfterFailedSave::SaveElsewhere && quitSignal_ == 0) {
            if (SaveElsewhere(&problem)) {
                session.Release();
                AskNoMoreWhileUnchanged();  // kept elsewhere
                return;
            }
        }
        session.Release();
        if (quitSignal_ != 0) {
            // A quit signal ended the question: the window closes as for it.
            close();
            return;
        }
        switch (choice) {
        case AfterFailedSave::Retry:
        case AfterFailedSave::SaveElsewhere:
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
        // (the file dialog of a save to another file first, then the box).
        if (auto* dialog = findChild<QDialog*>(QStringLiteral("SaveElsewhereDialog")); dialog && dialog->isVisible())
            dialog->reject();
        for (const QString& name : {QStringLiteral("SaveFailedQuestion"), QStringLiteral("ReadOnlyCloseQuestion")}) {
            if (auto* box = findChild<QMessageBox*>(name); box && box->isVisible())
                box->reject();
        }
        return;
    }
    close();
}

}  // namespace zelk
