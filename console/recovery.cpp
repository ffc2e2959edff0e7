#include "console/recovery.h"

#include <cstdio>
#include <utility>

#include <QPlainTextEdit>
#include <QString>
#include <QTextDocument>

#include "console/recovery_file.h"
#include "console/text_area.h"

namespace zelk {

namespace {

// Writes the widget's raw text as the console's text (blocks joined with
// CR LF), converted a piece at a time as it is written.
Result<Written> WriteConsoleText(QString raw)
{
    ConsolePieces pieces(std::move(raw));
    return WriteRecovery([&pieces] { return pieces.Next(); });
}

}  // namespace

RecoveryKeeper::RecoveryKeeper(QPlainTextEdit& area, std::chrono::milliseconds delay, QObject* parent)
    : QObject(parent), area_(area)
{
    timer_.setSingleShot(true);
    timer_.setInterval(delay);
    connect(&timer_, &QTimer::timeout, this, &RecoveryKeeper::Due);
    connect(this, &RecoveryKeeper::written, this, &RecoveryKeeper::Ended, Qt::QueuedConnection);
}

RecoveryKeeper::~RecoveryKeeper() { Stop(); }

void RecoveryKeeper::Start()
{
    if (watching_)
        return;
    watching_ = true;
    // Every change starts the quiet time again.
    watch_ = connect(area_.document(), &QTextDocument::contentsChanged, &timer_,
                     static_cast<void (QTimer::*)()>(&QTimer::start));
}

void RecoveryKeeper::Stop()
{
    watching_ = false;
    disconnect(watch_);
    timer_.stop();
    again_ = false;
    if (worker_.joinable())
        worker_.join();
}

Result<Written> RecoveryKeeper::WriteNow()
{
    return WriteConsoleText(area_.document()->toRawText());
}

void RecoveryKeeper::Due()
{
    if (!watching_)
        return;
    if (worker_.joinable()) {
        again_ = true;
        return;
    }
    // Only taking the text needs the GUI thread; converting and writing it
    // do not.
    worker_ = std::thread([this, raw = area_.document()->toRawText()] {
        const Result<Written> done = WriteConsoleText(raw);
        emit written(done ? QString() : QString::fromStdString(done.error().message));
    });
}

void RecoveryKeeper::Ended(const QString& error)
{
    if (worker_.joinable())
        worker_.join();
    if (!error.isEmpty() && !reported_) {
        reported_ = true;
        std::fprintf(stderr, "zelk: the recovery copy of the console could not be written: %s\n",
                     error.toLocal8Bit().constData());
    }
    if (again_) {
        again_ = false;
        Due();
    }
}

}  // namespace zelk
