// Saves in a process of their own: under a file size limit, and with a
// library preloaded that watches the order of a save's steps or makes one
// step fail the way some file systems do (tests/robustness/syscall_shim.cpp).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/save_file.h"
#include "runtime/files.h"
#include "tests/support/temp_dir.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string BuiltBeside(const std::string& name)
{
    return (fs::read_symlink("/proc/self/exe").parent_path() / name).string();
}

struct Ended {
    int status = -1;
    std::string output;  // standard output and error together
    bool Exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
    bool KilledBy(int sig) const { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }
};

struct Child {
    std::vector<std::string> args;            // after the helper's name
    std::vector<std::string> environment;     // NAME=VALUE added to the test's own
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

// Runs the fault helper in a fresh process. The limit is set in the child
// just before exec, and SIGXFSZ has its default action there, so whatever
// the helper does with the signal is its own doing.
Ended RunHelper(const Child& c)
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
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{c.fileSizeLimit, c.fileSizeLimit};
        if (c.fileSizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(125);
        for (const std::string& e : c.environment)
            ::putenv(const_cast<char*>(e.c_str()));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
        std::string helper = BuiltBeside("zelk_fault_helper");
        std::vector<char*> argv{helper.data()};
        std::vector<std::string> args = c.args;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(helper.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    Ended r;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        r.output.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    if (pid > 0)
        ::waitpid(pid, &r.status, 0);
    return r;
}

std::string Slurp(const std::string& name) { return ReadWholeFile(name).value_or("<unreadable>"); }

std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Describe(const Ended& r)
{
    std::ostringstream s;
    s << "status " << r.status << ", output: " << r.output;
    return s.str();
}

constexpr rlim_t kHundredKiB = 102400;  // ulimit -f 100
const std::string kOld = "earlier console text\r\n=  18.015\r\n";

// `ulimit -f 100` and a console of 160 KB: the save fails like any other
// failed save, and the program lives on to say so.
TEST(SaveProcess, a_save_beyond_the_file_size_limit_fails_and_keeps_the_old_file)
{
    TempDir dir;
    const std::string name = dir.Write("Zelk.$$$", kOld);
    const Ended run = RunHelper({.args = {"save", dir.path(), "163840"}, .environment = {}, .fileSizeLimit = kHundredKiB});
    EXPECT_TRUE(run.Exited(1)) << Describe(run);
    EXPECT_NE(run.output.find("Zelk.$$$"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(std::strerror(EFBIG)), std::string::npos) << run.output;
    EXPECT_EQ(Slurp(name), kOld);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"Zelk.$$$"}) << "the partial temporary file stayed";

    // Within the limit the same save goes through.
    const Ended small = RunHelper({.args = {"save", dir.path(), "65536"}, .environment = {}, .fileSizeLimit = kHundredKiB});
    EXPECT_TRUE(small.Exited(0)) << Describe(small);
    EXPECT_EQ(fs::file_size(name), 65536u + 2);
}

// The same process with the default action of SIGXFSZ is killed by it: the
// test above sees the signal when it is not ignored.
TEST(SaveProcess, without_ignoring_the_signal_the_limit_kills)
{
    TempDir dir;
    const std::string name = dir.Write("Zelk.$$$", kOld);
    const Ended run = RunHelper(
        {.args = {"save", dir.path(), "163840", "default-signals"}, .environment = {}, .fileSizeLimit = kHundredKiB});
    EXPECT_TRUE(run.KilledBy(SIGXFSZ)) << Describe(run);
    EXPECT_EQ(Slurp(name), kOld);
}

std::vector<std::string> LogLines(const std::string& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> ShimEnvironment(const std::vector<std::string>& more)
{
    std::vector<std::string> env{"LD_PRELOAD=" + BuiltBeside("libzelk_syscall_shim.so")};
    // A sanitizer build may insist on being first among the loaded libraries.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                  "verify_asan_link_order=0");
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

// The file is flushed before it is renamed into place, and the folder after
// the rename, so that the new name survives a power cut; the backup's link
// is renamed into place before the new file.
TEST(SaveProcess, the_folder_is_flushed_after_the_rename)
{
    TempDir dir;
    TempDir logs;
    dir.Write("Zelk.$$$", kOld);
    const std::string log = logs / "calls";
    const Ended run = RunHelper(
        {.args = {"save", dir.path(), "1000"}, .environment = ShimEnvironment({"ZELK_SHIM_LOG=" + log}), .fileSizeLimit = RLIM_INFINITY});
    ASSERT_TRUE(run.Exited(0)) << Describe(run);
    EXPECT_NE(run.output.find("saved backed-up"), std::string::npos) << run.output;
    const std::vector<std::string> expected = {"fsync file", "link", "rename Zelk.$$$.bak", "rename Zelk.$$$",
                                               "fsync folder"};
    EXPECT_EQ(LogLines(log), expected);
    EXPECT_EQ(Slurp(dir / "Zelk.$$$.bak"), kOld);
}

// A file system without hard links: the replaced file is moved to the
// backup's name instead.
TEST(SaveProcess, without_hard_links_the_replaced_file_is_moved_to_the_backup)
{
    TempDir dir;
    TempDir logs;
    const std::string name = dir.Write("Zelk.$$$", kOld);
    const std::string log = logs / "calls";
    const Ended run = RunHelper({.args = {"save", dir.path(), "1000"},
                               .environment = ShimEnvironment({"ZELK_SHIM_LOG=" + log, "ZELK_SHIM_LINK_ERRNO=1"}),
                               .fileSizeLimit = RLIM_INFINITY});
    ASSERT_TRUE(run.Exited(0)) << Describe(run);
    EXPECT_NE(run.output.find("saved backed-up"), std::string::npos) << run.output;
    EXPECT_EQ(Slurp(dir / "Zelk.$$$.bak"), kOld);
    EXPECT_EQ(fs::file_size(name), 1000u + 2);
    EXPECT_EQ((Listing(dir.path())), (std::vector<std::string>{"Zelk.$$$", "Zelk.$$$.bak"}));
    const std::vector<std::string> expected = {"fsync file", "link", "rename Zelk.$$$.bak", "rename Zelk.$$$",
                                               "fsync folder"};
    EXPECT_EQ(LogLines(log), expected);
}

// A folder that cannot be flushed: an I/O error is reported, since the new
// name may not survive; a file system that cannot flush folders at all
// (EINVAL) is no failure.
TEST(SaveProcess, a_folder_flush_that_fails_is_reported)
{
    const struct {
        int err;
        bool saved;
    } cases[] = {{EIO, false}, {EINVAL, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.err));
        TempDir dir;
        dir.Write("Zelk.$$$", kOld);
        const Ended run = RunHelper({.args = {"save", dir.path(), "100"},
                                   .environment = ShimEnvironment({"ZELK_SHIM_FOLDER_FSYNC_ERRNO=" + std::to_string(c.err)}),
                                   .fileSizeLimit = RLIM_INFINITY});
        EXPECT_TRUE(run.Exited(c.saved ? 0 : 1)) << Describe(run);
        if (!c.saved) {
            EXPECT_NE(run.output.find("cannot flush the folder"), std::string::npos) << run.output;
            EXPECT_NE(run.output.find(std::strerror(EIO)), std::string::npos) << run.output;
        }
    }
}

}  // namespace
}  // namespace zelk
