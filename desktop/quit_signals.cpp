/*
 * Carries a signal from its handler into Qt's event loop through a pipe. The handler writes the
 * signal's number, the notifier wakes Drain(), and Drain() emits quitRequested.
 */
#include "desktop/quit_signals.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace zelk {

namespace {

// Global because a signal handler receives no object; -1 means that no instance has the pipe.
std::array<int, 2> gPipe = {-1, -1};
constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};

extern "C" void OnQuitSignal(int signal)
{
    // write() may change errno under the code the signal interrupted.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // Nothing else is safe here; a full pipe already holds a request.
    [[maybe_unused]] ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    // A second instance stops here with Installed() false. O_NONBLOCK keeps the handler from
    // waiting on a full pipe and lets the loop in Drain() end on an empty one.
    if (gPipe[0] >= 0 || ::pipe2(gPipe.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::Drain);
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (notifier_ == nullptr)
        return;
    // The handlers go before the pipe closes, or a late signal would write to a closed descriptor.
    for (int signal : kSignals)
        std::signal(signal, SIG_DFL);
    delete notifier_;
    notifier_ = nullptr;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe = {-1, -1};
}

void QuitSignals::Drain()
{
    unsigned char byte = 0;
    int last = 0;
    while (::read(gPipe[0], &byte, 1) == 1)
        last = byte;
    // Signals that pile up give one request: SIGTERM (15), then SIGINT (2), emits 2.
    if (last != 0)
        emit quitRequested(last);
}

}  // namespace zelk
