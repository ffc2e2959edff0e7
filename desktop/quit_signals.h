#pragma once
// SIGTERM, SIGHUP and SIGINT as a request to close the program the normal
// way (saving the console first). The signal handler only writes one byte to
// a pipe; the event loop reads it and emits quitRequested.

#include <QObject>

class QSocketNotifier;

namespace zelk {

class QuitSignals : public QObject {
    Q_OBJECT

public:
    // Installs the handlers; only one instance may exist at a time.
    explicit QuitSignals(QObject* parent = nullptr);
    // Puts the default handlers back.
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    bool Installed() const { return notifier_ != nullptr; }

signals:
    void quitRequested(int signal);

private:
    void Drain();
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace zelk
