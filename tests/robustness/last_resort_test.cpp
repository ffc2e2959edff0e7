// The last resort of the window's console, in a process of its own
// (tests/robustness/last_resort_helper.cpp): an exception that nothing
// catches, out of memory for real above all, leaves an emergency copy of
// the console in the user's state folder and says where.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/files.h"
#include "tests/support/sanitizers.h"
#include "tests/support/temp_dir.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;

// How one helper run ended: the raw wait status, to be taken apart with the W* macros, and what it
// wrote.
struct Ended {
    // With glibc, -1 counts as neither exited nor signaled, so a run that never started fails the
    // status checks of every case.
    int status = -1;
    std::string output;
};

// Runs the helper with args and waits for its end. Standard output and error share one pipe, so
// messages from either land in output; state becomes the child's XDG_STATE_HOME, which keeps the
// copies out of the real user's folder.
Ended RunHelper(const std::vector<std::string>& args, const std::string& state)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // A core dump of the unguarded end is of no use here.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        std::string helper = (fs::read_symlink("/proc/self/exe").parent_path() / "zelk_last_resort_helper").string();
        // execv takes pointers to mutable chars, hence this copy. argv points into these strings,
        // so they must stay unchanged until the exec.
        std::vector<std::string> all = args;
        std::vector<char*> argv{helper.data()};
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(helper.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    Ended r;
    char buf[4096];
    // Read to the end before waiting: a helper that filled the pipe would block and never exit.
    // The end comes only because the parent closed its own write end above.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        r.output.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(pid, &r.status, 0);
    return r;
}

std::vector<std::string> Copies(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // With ec a folder that does not exist gives an empty list instead of an exception; the
    // unguarded case may have no such folder.
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().string());
    return names;
}

TEST(LastResort, out_of_memory_in_the_window_keeps_an_emergency_copy_and_ends_with_status_1)
{
#if defined(ZELK_TEST_ASAN)
    GTEST_SKIP() << "AddressSanitizer's allocator ends the process at the limit instead of throwing std::bad_alloc";
#endif
    struct Case {
        const char* name;
        const char* fault;
        bool guarded;
        bool outOfMemory;
    };
    const Case cases[] = {
        {"out of memory", "memory", true, true},
        {"another exception", "exception", true, false},
        {"out of memory without the last resort", "memory", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        test::TempDir state;
        // These three arguments give the helper an argc of 4, which means guarded; "unguarded" as
        // a fourth makes it 5.
        std::vector<std::string> args{folder.path(), "CuSO4\n=  159.602\nH2", c.fault};
        if (!c.guarded)
            args.emplace_back("unguarded");
        const Ended run = RunHelper(args, state.path());
        const std::vector<std::string> copies = Copies(state / "zelk");
        if (!c.guarded) {
            // As it was: the end by SIGABRT, and the console gone.
            EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGABRT) << run.output;
            EXPECT_TRUE(copies.empty());
            continue;
        }
        // Out of memory ends in an orderly exit with status 1, while any other exception still
        // ends by SIGABRT, after its copy is written.
        if (c.outOfMemory) {
            EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.status << run.output;
            EXPECT_NE(run.output.find("zelk: the program ends: out of memory; the console is kept in the emergency "
                                      "copy \""),
                      std::string::npos)
                << run.output;
        } else {
            EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGABRT) << run.status << run.output;
            EXPECT_NE(run.output.find("an unexpected error (a fault of the test)"), std::string::npos) << run.output;
        }
        // Fatal on failure, since front() below needs an element.
        ASSERT_EQ(copies.size(), 1U) << run.output;
        EXPECT_NE(run.output.find(copies.front()), std::string::npos) << run.output;
        // The line breaks given as LF are CR LF in the copy, and the last line, "H2", gets none
        // added.
        EXPECT_EQ(ReadWholeFile(copies.front()).value_or(""), "CuSO4\r\n=  159.602\r\nH2");
        struct stat st {};
        ASSERT_EQ(::stat(copies.front().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600U);
    }
}

}  // namespace
}  // namespace zelk
