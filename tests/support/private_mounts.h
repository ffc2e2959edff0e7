#pragma once
// Mounts that only this process sees, for tests that need a small or a
// peculiar file system (a full disk, a file that cannot be renamed over).
// Call it in a child process (see InChild): the mounts go with it.

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/support/unprivileged.h"

namespace zelk::test {

// Enters a mount namespace of its own whose mounts do not reach the rest of
// the system: directly as root, otherwise through a user namespace in which
// the caller is root. "" on success, else a reason beginning with kSkip.
inline std::string EnterPrivateMounts()
{
    if (::geteuid() != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string(kSkip) + "cannot make a mount namespace: " + std::strerror(errno);
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return std::string(kSkip) + "cannot make a mount namespace: " + std::strerror(errno);
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string(kSkip) + "cannot make mounts private: " + std::strerror(errno);
    return {};
}

}  // namespace zelk::test
