#include "batch/streams.h"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

bool Output::WriteParts(const std::string_view* parts, std::size_t count)
{
    std::string joined;
    for (std::size_t i = 0; i < count; ++i)
        joined += parts[i];
    return Write(joined);
}

bool FdOutput::WriteParts(const std::string_view* parts, std::size_t count)
{
    // As many parts as one call takes; a call that writes less than all of
    // them goes on from the byte after the last one written.
    constexpr std::size_t kMost = 64;
    iovec vec[kMost];
    std::size_t next = 0;    // the first part not in vec
    std::size_t skip = 0;    // bytes of that part already written
    while (next < count) {
        std::size_t n = 0;
        for (std::size_t i = next; i < count && n < kMost; ++i) {
            const std::string_view part = parts[i].substr(i == next ? skip : 0);
            if (part.empty())
                continue;
            vec[n].iov_base = const_cast<char*>(part.data());
            vec[n].iov_len = part.size();
            ++n;
        }
        if (n == 0)
            return true;
        const ssize_t got = ::writev(fd_, vec, static_cast<int>(n));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd_, POLLOUT))
                continue;
            return false;
        }
        if (got == 0)
            return false;
        // Past the parts written whole, into the one written in part.
        auto left = static_cast<std::size_t>(got);
        while (next < count && left >= parts[next].size() - skip) {
            left -= parts[next].size() - skip;
            skip = 0;
            ++next;
        }
        skip += left;
    }
    return true;
}

long StringInput::Read(char* into, std::size_t size)
{
    std::size_t n = std::min({size, piece_, text_.size() - at_});
    std::memcpy(into, text_.data() + at_, n);
    at_ += n;
    return static_cast<long>(n);
}

bool StringOutput::Write(std::string_view bytes)
{
    ++writes;
    if (text.size() + bytes.size() > failAfter)
        return false;
    text.append(bytes);
    return true;
}

}  // namespace zelk::batch
