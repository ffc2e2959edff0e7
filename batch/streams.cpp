#include "batch/streams.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace zelk::batch {
namespace {

// Waits until `fd` is ready for `events`; false on a poll error.
bool WaitFor(int fd, short events)
{
    pollfd p{fd, events, 0};
    for (;;) {
        int n = ::poll(&p, 1, -1);
        if (n >= 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

}  // namespace

long FdInput::Read(char* into, std::size_t size)
{
    for (;;) {
        ssize_t n = ::read(fd_, into, size);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd_, POLLIN))
            continue;
        return -1;
    }
}

// A timeout of 0 makes poll answer at once, so asking never holds up the caller.
bool FdInput::Ready()
{
    pollfd p{fd_, POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    // An error or a hang-up is "ready" too: the next read reports it.
    return n != 0;
}

// A false return may come after some of the bytes have gone out. A count of 0 for a non-empty rest
// is a failure too, since repeating it could loop forever.
bool FdOutput::Write(std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd_, POLLOUT))
            continue;
        return false;
    }
    return true;
}

}  // namespace zelk::batch
