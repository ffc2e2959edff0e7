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
        NoLock,       // something has the lock file's name that holds no lock
                      // (a link that points nowhere, an empty or unreadable
                      // file, a folder): no process holds the folder through it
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
    // What the lock file is when Take() gave NoLock.
    QString WhatIsThere() const;
    // Removes what Take() found holding no lock and takes the folder; Taken
    // when a real lock has come in its place meanwhile (it is left alone).
    State TakeOver();

private:
    QString name_;
    QLockFile lock_;
    QString takeOverProblem_;
};

enum class TakenFolderChoice { OpenReadOnly, Quit, TakeOver };

// Says that `folder` is in use by `holder` and asks whether to open it
// read-only or to quit. A modal box; closing it counts as Quit.
TakenFolderChoice AskAboutTakenFolder(const QString& folder, const QString& holder, QWidget* parent = nullptr);

// Says that the lock file of `folder` holds no lock (`what`: what it is)
// and asks whether to take it over (the default), open read-only or quit.
// Closing the box counts as Quit.
TakenFolderChoice AskAboutFalseLock(const QString& folder, const QString& what, QWidget* parent = nullptr);

// What a window does when Take() gave NoLock: says so on standard error,
// asks (AskAboutFalseLock) and takes the folder over, or sets `readOnly`
// (also when a real lock came meanwhile, or the file cannot be removed).
// False when the user chose to quit.
bool SettleFalseLock(FolderLock& lock, const QString& folder, bool& readOnly, QWidget* parent = nullptr);

}  // namespace zelk
