/*
 * Take() makes one attempt at the lock and sorts the outcome into three states. The two text
 * methods explain the unsuccessful ones: Holder() reads the owner recorded in the lock file,
 * Problem() reads the error the last attempt left in lock_. Call Take() first, since Problem() has
 * no error of its own to report. AskAboutTakenFolder() holds no lock; it only puts Holder()'s text
 * before the user and returns the choice.
 */
#include "desktop/folder_lock.h"

#include "desktop/question.h"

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
    // Only LockFailedError means that someone else has the lock; every other error counts as
    // Unavailable.
    return lock_.error() == QLockFile::LockFailedError ? State::Taken : State::Unavailable;
}

QString FolderLock::Holder() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    // The lock file can vanish or be unreadable by now, so the text must still fit the question
    // without a number or host.
    if (!lock_.getLockInfo(&pid, &host, &application))
        return QStringLiteral("another program");
    return QStringLiteral("process %1 on %2").arg(pid).arg(host);
}

QString FolderLock::Problem() const
{
    const QString reason = lock_.error() == QLockFile::PermissionError
                               ? QStringLiteral("the folder cannot be written")
                               : QStringLiteral("the lock file cannot be made");
    // Both values go in with one arg() call, so a "%1" inside the file name is not replaced in
    // turn.
    return QStringLiteral("cannot lock the folder through \"%1\": %2").arg(name_, reason);
}

TakenFolderChoice AskAboutTakenFolder(const QString& folder, const QString& holder, QWidget* parent)
{
    const int answer =
        Ask(parent, QStringLiteral("Zelk: folder in use"),
            QStringLiteral("Another Zelk window (%1) is working in the folder\n%2\n\n"
                           "Two windows on one folder would save over each other's console. "
                           "This window can open read-only: it calculates as usual and Resume "
                           "reads the save file, but it never writes the save file (not at CLR, "
                           "not at closing) and keeps no recovery copy.")
                .arg(holder, folder),
            QStringLiteral("FolderInUseQuestion"),
            {{QStringLiteral("Open read-only"), QStringLiteral("OpenReadOnly"), QMessageBox::AcceptRole},
             {QStringLiteral("Quit"), QStringLiteral("Quit"), QMessageBox::RejectRole}},
            0, 1);
    // Index 0 is the first button of the list above, and also the one Enter presses.
    return answer == 0 ? TakenFolderChoice::OpenReadOnly : TakenFolderChoice::Quit;
}

}  // namespace zelk
