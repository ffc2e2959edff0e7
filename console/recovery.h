#pragma once
// Keeps the console's recovery copy (console/recovery_file.h) up to date in
// the background: once the console has changed and `delay` has passed
// without a further change, its text is taken on the GUI thread and
// converted and written on a worker thread, so typing never waits for the
// disk. A Resume or a paste changes the text in one step, so the delay
// counts from its end.

#include <chrono>
#include <string>
#include <thread>

#include <QObject>
#include <QTimer>

#include "runtime/files.h"
#include "runtime/result.h"

class QPlainTextEdit;

namespace zelk {

inline constexpr std::chrono::milliseconds kRecoveryDelay{2000};

// How the main window guards the console against losing it.
struct Safeguards {
    // Another window holds the folder: this one never writes the save file
    // or the recovery copy.
    bool readOnly = false;
    // The quiet time after the last change before the recovery copy is
    // written (shorter in tests).
    std::chrono::milliseconds recoveryDelay = kRecoveryDelay;
};

class RecoveryKeeper : public QObject {
    Q_OBJECT

public:
    RecoveryKeeper(QPlainTextEdit& area, std::chrono::milliseconds delay, QObject* parent = nullptr);
    ~RecoveryKeeper() override;
    RecoveryKeeper(const RecoveryKeeper&) = delete;
    RecoveryKeeper& operator=(const RecoveryKeeper&) = delete;

    // Starts watching the text; changes before this are not written.
    void Start();
    // Stops watching and waits for a write in progress: nothing is written
    // after it returns.
    void Stop();
    bool Watching() const { return watching_; }

    // Writes the text now, on this thread (at the end of a run whose save
    // failed).
    Result<Written> WriteNow();

signals:
    // A background write has ended; `error` is empty when it succeeded.
    // Emitted on the worker thread; received on the GUI thread.
    void written(const QString& error);

private:
    void Due();
    void Ended(const QString& error);

    QPlainTextEdit& area_;
    QTimer timer_;
    std::thread worker_;
    QMetaObject::Connection watch_;
    bool watching_ = false;
    bool again_ = false;     // the text changed while a write was running
    bool reported_ = false;  // a failed write has been told on standard error
};

}  // namespace zelk
