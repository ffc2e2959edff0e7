#pragma once
// Permission checks bind no one running as root, so tests of unreadable or
// unwritable files run such cases in a child process that has become the
// unprivileged user "nobody" (uid 65534) first.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace zelk::test {

inline constexpr uid_t kNobody = 65534;
inline constexpr const char* kSkip = "SKIP: ";

// Becomes the unprivileged user when running as root. "" on success.
inline std::string DropRoot()
{
    if (::geteuid() != 0)
        return {};
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0)
        return std::string(kSkip) + "running as root and cannot become uid 65534: " + std::strerror(errno);
    if (::geteuid() != kNobody)
        return std::string(kSkip) + "running as root and still privileged after setresuid";
    return {};
}

// Runs `body` in a child process and turns its report into the test's
// result: "" passes, a text beginning with kSkip skips, any other text fails.
inline void InChild(const std::function<std::string()>& body)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        std::string report = body();
        (void)!::write(fds[1], report.data(), report.size());
        ::close(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        report.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child ended abnormally, status " << status;
    if (report.rfind(kSkip, 0) == 0)
        GTEST_SKIP() << report.substr(std::strlen(kSkip));
    EXPECT_EQ(report, "");
}

// InChild, with `body` run as the unprivileged user when running as root.
inline void InChildUnprivileged(const std::function<std::string()>& body)
{
    InChild([&] {
        if (std::string skip = DropRoot(); !skip.empty())
            return skip;
        return body();
    });
}

// Collects failed checks inside a child process.
struct Checks {
    std::string failures;
    void operator()(bool ok, const std::string& what)
    {
        if (!ok)
            failures += what + "\n";
    }
};

// Gives a file or folder to the unprivileged user when running as root.
inline void OwnByNobody(const std::string& path)
{
    if (::geteuid() == 0)
        (void)!::chown(path.c_str(), kNobody, kNobody);
}

}  // namespace zelk::test
