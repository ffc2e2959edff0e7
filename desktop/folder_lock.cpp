/*
 * Decides whether this window may write in the working folder, using a QLockFile, and asks the
 * user when the lock cannot simply be had. Take makes the first attempt, and its State tells which
 * way to go on: Holder and Problem word the outcome for messages. SettleFalseLock handles a file
 * that holds no lock by running WhatIsThere, AskAboutFalseLock and TakeOver in that order. Holder
 * and WhatIsThere look at the file afresh, while Problem reports what the latest attempt left
 * behind, so it makes sense only after a failed one.
 */
#include "desktop/folder_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <thread>

#include <QFile>

#include "desktop/question.h"
#include "runtime/files.h"

namespace zelk {

FolderLock::FolderLock(const QString& name) : name_(name), lock_(name)
{
    // Age alone never makes a lock stale: a window may stay open for days.
    // Only a lock whose process no longer runs on this host is.
    lock_.setStaleLockTime(0);
}

FolderLock::State FolderLock::Take()
{
    if (lock_.tryLock(0))
        return State::Held;
    // Only LockFailedError means that a file of that name is in the way. After any other error
    // there is no owner to look for.
    if (lock_.error() != QLockFile::LockFailedError)
        return State::Unavailable;
    qint64 pid = 0;
    QString host;
    QString application;
    // This succeeds only when the file can be read as a lock. The values themselves go unused
    // here; Holder reads them again for the message.
    if (lock_.getLockInfo(&pid, &host, &application))
        return State::Taken;
    // A window that takes the lock this moment has made the file and not
    // yet written it: looked at again a moment later.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The pause may also have seen the holder let go, so the lock is tried again before the file
    // is read.
    if (lock_.tryLock(0))
        return State::Held;
    if (lock_.error() != QLockFile::LockFailedError)
        return State::Unavailable;
    // A file still unreadable after 200 ms is no longer taken for a lock being written.
    return lock_.getLockInfo(&pid, &host, &application) ? State::Taken : State::NoLock;
}

QString FolderLock::WhatIsThere() const
{
    // The system calls need the name as the file system's bytes, not as UTF-16.
    const std::string name = QFile::encodeName(name_).toStdString();
    std::string what = StrangerFile(name);
    if (what.empty()) {
        // Reached when StrangerFile has nothing to say of the file. lstat does not follow a link,
        // so a link that points nowhere still counts as present. A file of 12 bytes gives "... is
        // a file of 12 bytes that holds no lock".
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0)
            what = "\"" + name + "\" has gone";
        else if (st.st_size == 0)
            what = "\"" + name + "\" is an empty file";
        else
            what = "\"" + name + "\" is a file of " + std::to_string(st.st_size) + " bytes that holds no lock";
    }
    return QString::fromStdString(what);
}

FolderLock::State FolderLock::TakeOver()
{
    qint64 pid = 0;
    QString host;
    QString application;
    // Time has passed since Take, for instance while the user answered. If the file has gone by
    // now, or holds a stale lock, this takes the folder and nothing needs removing by hand.
    if (lock_.tryLock(0))
        return State::Held;
    if (lock_.getLockInfo(&pid, &host, &application))
        return State::Taken;  // a real lock now: its holder keeps it
    const std::string name = QFile::encodeName(name_).toStdString();
    struct stat st {};
    // A folder needs rmdir, which removes it only when empty; one with contents ends as
    // Unavailable and stays. A link to a folder is not a folder to lstat, so it goes to unlink. If
    // lstat itself fails, unlink is tried and its errno tells why; ENOENT means the file has
    // already gone, which is as good as removed.
    const bool folder = ::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // unlink removes a link itself, never what it points to.
    if ((folder ? ::rmdir(name.c_str()) : ::unlink(name.c_str())) != 0 && errno != ENOENT) {
        // Kept for Problem, because the QLockFile knows nothing of a removal that failed outside
        // it.
        takeOverProblem_ = QStringLiteral("cannot remove \"%1\": %2").arg(name_, QString::fromLocal8Bit(std::strerror(errno)));
        return State::Unavailable;
    }
    // Between the removal and this attempt another window can make the lock first. LockFailedError
    // then means Taken, not a failure of the folder.
    if (lock_.tryLock(0))
        return State::Held;
    return lock_.error() == QLockFile::LockFailedError ? State::Taken : State::Unavailable;
}

QString FolderLock::Holder() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    // The holder may have let go since Take looked, so the file can be unreadable or gone by now
    // and the message needs a neutral name.
    if (!lock_.getLockInfo(&pid, &host, &application))
        return QStringLiteral("another program");
    return QStringLiteral("process %1 on %2").arg(pid).arg(host);
}

QString FolderLock::Problem() const
{
    // The failed removal comes first: lock_ would still hold the error of the attempt before it,
    // which does not name the real cause.
    if (!takeOverProblem_.isEmpty())
        return QStringLiteral("cannot take the folder over: %1").arg(takeOverProblem_);
    const QString reason = lock_.error() == QLockFile::PermissionError
                               ? QStringLiteral("the folder cannot be written")
                               : QStringLiteral("the lock file cannot be made");
    return QStringLiteral("cannot lock the folder through \"%1\": %2").arg(name_, reason);
}

TakenFolderChoice AskAboutTakenFolder(const QString& folder, const QString& holder, QWidget* parent)
{
    const int answer =
        Ask(parent, QStringLiteral("Zelk: folder in use"),
            QStringLiteral("Another Zelk window (%1) is working in the folder\n%2\n\n"
                           "Two windows on one folder would save over each other's console. "
                           "This window can open read-only: it calculates as usual and Resume "
                           "reads the save file, but it never writes the save file on its own (not "
                           "at CLR, not at closing). At closing, when its console holds text that is "
                           "not in the save file, it asks whether to save it to another file (or "
                           "here, once the other window has closed) or to quit without saving; "
                           "ended by a signal, it keeps that text in a recovery copy of its own, "
                           "which the next window on this folder offers.")
                .arg(holder, folder),
            QStringLiteral("FolderInUseQuestion"),
            {{QStringLiteral("Open read-only"), QStringLiteral("OpenReadOnly"), QMessageBox::AcceptRole},
             {QStringLiteral("Quit"), QStringLiteral("Quit"), QMessageBox::RejectRole}},
            0, 1);
    // The answer is the index of the button in the list above. Whatever is not 0 counts as Quit,
    // so read-only opening needs a plain yes.
    return answer == 0 ? TakenFolderChoice::OpenReadOnly : TakenFolderChoice::Quit;
}

TakenFolderChoice AskAboutFalseLock(const QString& folder, const QString& what, QWidget* parent)
{
    const int answer =
        Ask(parent, QStringLiteral("Zelk: the folder's lock holds no lock"),
            QStringLiteral("The folder\n%1\nhas a lock file that holds no lock: %2.\n\n"
                           "No Zelk window holds the folder through it, but it would keep the folder in use "
                           "forever. Take over removes it and lets this window hold the folder (should "
                           "another window lock it meanwhile, that window keeps it). Open read-only leaves "
                           "it as it is.")
                .arg(folder, what),
            QStringLiteral("FalseLockQuestion"),
            {{QStringLiteral("Take over"), QStringLiteral("TakeOver"), QMessageBox::AcceptRole},
             {QStringLiteral("Open read-only"), QStringLiteral("OpenReadOnly"), QMessageBox::ActionRole},
             {QStringLiteral("Quit"), QStringLiteral("Quit"), QMessageBox::RejectRole}},
            0, 2);
    // Indexed by the button's place in the list above, so both must keep the same order: 0 takes
    // over, 1 opens read-only, 2 quits. A button added there needs its entry here.
    constexpr TakenFolderChoice kAnswers[] = {TakenFolderChoice::TakeOver, TakenFolderChoice::OpenReadOnly,
                                              TakenFolderChoice::Quit};
    return kAnswers[answer];
}

bool SettleFalseLock(FolderLock& lock, const QString& folder, bool& readOnly, QWidget* parent)
{
    // Read once, so that the line on standard error and the question describe the same thing even
    // if the file changes in between.
    const QString what = lock.WhatIsThere();
    std::fprintf(stderr, "zelk: the folder's lock file holds no lock: %s\n", qPrintable(what));
    switch (AskAboutFalseLock(folder, what, parent)) {
    case TakenFolderChoice::Quit: return false;
    case TakenFolderChoice::OpenReadOnly: readOnly = true; return true;
    // Leaves this switch only; the taking over follows below, as it has outcomes of its own.
    case TakenFolderChoice::TakeOver: break;
    }
    switch (lock.TakeOver()) {
    // readOnly is left as the caller set it; only the other outcomes turn it on.
    case FolderLock::State::Held: return true;
    case FolderLock::State::Taken:
        std::fprintf(stderr, "zelk: another Zelk (%s) has locked the folder meanwhile; opening read-only\n",
                     qPrintable(lock.Holder()));
        readOnly = true;
        return true;
    case FolderLock::State::Unavailable:
    // TakeOver does not return NoLock; it is listed so that the switch names every State. Both
    // cases go on to the read-only ending below.
    case FolderLock::State::NoLock: break;
    }
    std::fprintf(stderr, "zelk: %s; opening read-only\n", qPrintable(lock.Problem()));
    readOnly = true;
    return true;
}

}  // namespace zelk
