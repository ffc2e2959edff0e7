#pragma once
// The working folder's lock: one window at a time owns the folder's save
// file. The lock is the file "Zelk.$$$.lock" beside it, holding the owner's
// process number and host; a lock whose process is gone (a crash, a kill)
// is taken over. A second window on the same folder is asked to open
// read-only, so that it never saves over the first one's console.

#include <QLockFile>
#include <QString>

class QWidget;

namespace zelk {

inline constexpr const char* kLockFileName = "Zelk.$$$.lock";

class FolderLock {
public:
    enum class State {
        Held,         // this process holds the folder
        Taken,        // another running process holds it
        Unavailable,  // the lock file cannot be made (a read-only folder)
    };

    explicit FolderLock(const QString& name = QString::fromLatin1(kLockFileName));
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Tries once, without waiting; a stale lock is removed and taken.
    State Take();
    // Who holds the folder when Take() gave Taken: "process 1234 on host".
    QString Holder() const;
    // Why Take() gave Unavailable, naming the lock file.
    QString Problem() const;

private:
    QString name_;
    QLockFile lock_;
};

enum class TakenFolderChoice { OpenReadOnly, Quit };

// Says that `folder` is in use by `holder` and asks whether to open it
// read-only or to quit. A modal box; closing it counts as Quit.
TakenFolderChoice AskAboutTakenFolder(const QString& folder, const QString& holder, QWidget* parent = nullptr);

}  // namespace zelk
