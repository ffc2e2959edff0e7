/*
 * Checks how the program's data folder is chosen, created, seeded with an element file and made
 * the working folder. The choice is tested by setting environment variables and comparing the path
 * returned; the rest by calling EnterFolder on folders under a temporary one and then looking at
 * the disk and the working folder. Successful entries must leave the process inside the folder,
 * failed ones where it was. Because working folder, umask and environment belong to the whole
 * process, the tests lean on the fixture to set and restore them.
 */
#include "runtime/user_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace fs = std::filesystem;
using zelk::test::Listing;
using zelk::test::TempDir;

namespace {

// The CR LF line ends are part of what is compared, so a copy that translated them would fail.
const std::string kSeed = "; test elements\r\nH,1,1.008\r\nO,8,15.999\r\n";

// Reads in binary so that line ends arrive unchanged. A file that cannot be opened gives "", the
// same as an empty one, so a test that expects "" needs another check that the file exists.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Follows symbolic links. The mask 07777 drops the file type and keeps the permission, set-id and
// sticky bits, so comparing with 0700 also demands that no special bit is set. If stat fails, the
// zeroed struct makes the result 0.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Each test may change the working folder, the umask and the environment;
// all three are put back afterwards.
class UserFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cwd_ = fs::current_path();
        for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
            const char* v = std::getenv(name);
            // Copies the text, since a later setenv may invalidate getenv's pointer; nullopt keeps
            // an unset variable apart from one set to "".
            saved_.emplace_back(name, v != nullptr ? std::optional<std::string>(v) : std::nullopt);
        }
        // umask returns the former mask while setting the new one. The fixed 022 makes the modes
        // of created files independent of the caller's shell.
        mask_ = ::umask(022);
        seed_ = tmp_.Write("seed.dat", kSeed);
    }
    // Runs before the fixture's members are destroyed, so the process has left the temporary
    // folder by the time tmp_ goes.
    void TearDown() override
    {
        fs::current_path(cwd_);
        ::umask(mask_);
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    static std::string Cwd() { return fs::current_path().string(); }
    // The path must exist, or fs::canonical throws. Resolving links matters because the current
    // path is reported with links resolved, while the temporary folder's own path may contain
    // some.
    static std::string Canonical(const std::string& p) { return fs::canonical(p).string(); }

    TempDir tmp_;
    std::string seed_;

private:
    fs::path cwd_;
    mode_t mask_ = 022;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(UserFolderTest, DefaultFolderFollowsXdgDataHomeOnlyWhenAbsolute)
{
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* home;
        std::string expected;
    };
    // HOME stays the same in all rows, so only XDG_DATA_HOME decides: "/data/u" gives
    // "/data/u/zelk", while relative, empty and unset values fall back to ".local/share/zelk"
    // under HOME.
    const Case cases[] = {
        {"/data/u", "/home/u", "/data/u/zelk"},
        {"relative/data", "/home/u", "/home/u/.local/share/zelk"},
        {"", "/home/u", "/home/u/.local/share/zelk"},
        {nullptr, "/home/u", "/home/u/.local/share/zelk"},
    };
    for (const auto& c : cases) {
        if (c.xdg != nullptr)
            ::setenv("XDG_DATA_HOME", c.xdg, 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(zelk::DefaultUserFolder(), c.expected) << "XDG_DATA_HOME=" << (c.xdg != nullptr ? c.xdg : "(unset)");
    }
}

TEST_F(UserFolderTest, DefaultFolderWithoutHomeUsesThePasswordEntry)
{
    struct passwd* pw = ::getpwuid(::getuid());
    if (pw == nullptr || pw->pw_dir == nullptr || pw->pw_dir[0] != '/')
        GTEST_SKIP() << "this user has no home folder in the password database";
    // Copied at once, because getpwuid returns static storage that another password lookup may
    // overwrite.
    const std::string expected = std::string(pw->pw_dir) + "/.local/share/zelk";
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(zelk::DefaultUserFolder(), expected);
    ::setenv("HOME", "not/absolute", 1);
    // A relative HOME must count as no HOME: the result is the same as with the variable unset.
    EXPECT_EQ(zelk::DefaultUserFolder(), expected);
}

TEST_F(UserFolderTest, FreshFolderIsCreatedPrivateSeededAndEntered)
{
    // With an umask that lets everything through, created folders still end
    // up private.
    ::umask(0);
    // None of the three levels exists yet, so the call has to create the parents too, and the mode
    // of each is checked below.
    const std::string dir = tmp_ / "a/b/zelk";
    const zelk::Result<void> entered = zelk::EnterFolder(dir, seed_);
    ASSERT_TRUE(entered) << entered.error().message;

    EXPECT_EQ(Cwd(), Canonical(dir));
    EXPECT_EQ(Slurp(dir + "/MW.DAT"), kSeed);
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"MW.DAT"});
    for (const char* made : {"a", "a/b", "a/b/zelk"})
        EXPECT_EQ(ModeOf(tmp_ / made), 0700u) << made;
    // The element file opened by its bare name is the seeded copy.
    EXPECT_EQ(Slurp("MW.DAT"), kSeed);
}

TEST_F(UserFolderTest, ExistingFolderKeepsItsModeAndIsSeeded)
{
    const std::string dir = tmp_ / "mine";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    ::chmod(dir.c_str(), 0755);
    // Puts a user's file in place first, so seeding is tested on a folder already in use and must
    // leave that file alone.
    tmp_.Write("mine/Zelk.$$$", "H2O\r\n");
    const zelk::Result<void> entered = zelk::EnterFolder(dir, seed_);
    ASSERT_TRUE(entered) << entered.error().message;

    EXPECT_EQ(ModeOf(dir), 0755u);
    EXPECT_EQ(Slurp(dir + "/MW.DAT"), kSeed);
    // Under the fixture's umask, 0666 & ~022 = 0644.
    EXPECT_EQ(ModeOf(dir + "/MW.DAT") & 0777, 0644u) << "a new file follows the umask";
    EXPECT_EQ(Slurp(dir + "/Zelk.$$$"), "H2O\r\n");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((Listing(dir)), (std::vector<std::string>{"MW.DAT", "Zelk.$$$"}));
    EXPECT_EQ(Cwd(), Canonical(dir));
}

TEST_F(UserFolderTest, WhateverIsNamedMwDatIsTheUsersAndIsNeverWrittenThrough)
{
    // make and check are plain function pointers, so the lambdas cannot capture and are handed the
    // case's folder and path instead.
    struct Case {
        const char* what;
        void (*make)(const TempDir& t, const std::string& dir);
        void (*check)(const TempDir& t, const std::string& dir);
    };
    const Case cases[] = {
        {"own file",
         [](const TempDir&, const std::string& dir) { std::ofstream(dir + "/MW.DAT") << "X,1,2\r\n"; },
         [](const TempDir&, const std::string& dir) { EXPECT_EQ(Slurp(dir + "/MW.DAT"), "X,1,2\r\n"); }},
        {"empty file",
         [](const TempDir&, const std::string& dir) { std::ofstream(dir + "/MW.DAT").flush(); },
         [](const TempDir&, const std::string& dir) { EXPECT_EQ(Slurp(dir + "/MW.DAT"), ""); }},
        {"directory",
         [](const TempDir&, const std::string& dir) { fs::create_directory(dir + "/MW.DAT"); },
         [](const TempDir&, const std::string& dir) {
             EXPECT_TRUE(fs::is_directory(dir + "/MW.DAT"));
             EXPECT_TRUE(fs::is_empty(dir + "/MW.DAT"));
         }},
        {"dangling link",
         [](const TempDir& t, const std::string& dir) {
             fs::create_symlink(t / "nowhere.dat", dir + "/MW.DAT");
         },
         [](const TempDir& t, const std::string& dir) {
             EXPECT_TRUE(fs::is_symlink(dir + "/MW.DAT"));
             // symlink_status does not follow links, and nothing in this case creates nowhere.dat,
             // so its presence would mean the seed went through the link.
             EXPECT_FALSE(fs::exists(fs::symlink_status(t / "nowhere.dat")))
                 << "the seed was written through the link";
         }},
        {"link to a file",
         [](const TempDir& t, const std::string& dir) {
             t.Write("elsewhere.dat", "Y,3,4\r\n");
             fs::create_symlink(t / "elsewhere.dat", dir + "/MW.DAT");
         },
         [](const TempDir& t, const std::string& dir) {
             EXPECT_TRUE(fs::is_symlink(dir + "/MW.DAT"));
             EXPECT_EQ(Slurp(t / "elsewhere.dat"), "Y,3,4\r\n");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        const std::string dir = t / "zelk";
        fs::create_directory(dir);
        c.make(t, dir);
        const zelk::Result<void> entered = zelk::EnterFolder(dir, seed_);
        ASSERT_TRUE(entered) << entered.error().message;
        c.check(t, dir);
        // Proves that the entry still exists, which Slurp's "" cannot show for the empty file, and
        // that nothing was left beside it.
        EXPECT_EQ(Listing(dir), std::vector<std::string>{"MW.DAT"});
        EXPECT_EQ(Cwd(), Canonical(dir));
        // Steps out of the case's folder before t is destroyed at the end of this pass.
        fs::current_path(tmp_.path());
    }
}

TEST_F(UserFolderTest, EntersWithoutSeedFile)
{
    const std::string dir = tmp_ / "noseed";
    const zelk::Result<void> entered = zelk::EnterFolder(dir, std::nullopt);
    ASSERT_TRUE(entered) << entered.error().message;
    EXPECT_EQ(Cwd(), Canonical(dir));
    EXPECT_TRUE(Listing(dir).empty());
}

TEST_F(UserFolderTest, RelativeFolderIsTakenFromTheWorkingFolder)
{
    fs::current_path(tmp_.path());
    const zelk::Result<void> entered = zelk::EnterFolder("rel/zelk", seed_);
    ASSERT_TRUE(entered) << entered.error().message;
    EXPECT_EQ(Cwd(), Canonical(tmp_ / "rel/zelk"));
    EXPECT_EQ(Slurp(tmp_ / "rel/zelk/MW.DAT"), kSeed);
}

TEST_F(UserFolderTest, FailuresReportAndLeaveTheWorkingFolderAlone)
{
    tmp_.Write("plain", "not a folder");
    fs::create_directory(tmp_ / "ok");
    // The last two rows share the folder "ok", so it must be empty again after the first of them
    // for the second to pass.
    struct Case {
        const char* what;
        std::string dir;
        std::optional<std::string> seed;
        std::string leftIn;  // a folder that must hold nothing afterwards, or ""
    };
    const Case cases[] = {
        {"folder is a file", tmp_ / "plain", seed_, ""},
        {"a parent is a file", tmp_ / "plain/zelk", seed_, ""},
        {"empty name", "", seed_, ""},
        {"seed missing", tmp_ / "ok", tmp_ / "missing.dat", tmp_ / "ok"},
        {"seed is a folder", tmp_ / "ok", tmp_.path(), tmp_ / "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets a known starting folder for each case, the one the check after the call compares
        // with.
        fs::current_path(tmp_.path());
        const zelk::Result<void> entered = zelk::EnterFolder(c.dir, c.seed);
        ASSERT_FALSE(entered);
        EXPECT_FALSE(entered.error().message.empty());
        EXPECT_NE(entered.error().code, 0) << entered.error().message;
        EXPECT_EQ(Cwd(), Canonical(tmp_.path()));
        // The first three rows have no folder to list, so "" skips the check.
        if (!c.leftIn.empty()) {
            EXPECT_TRUE(Listing(c.leftIn).empty()) << "a partial or temporary file was left";
        }
    }
    EXPECT_EQ(Slurp(tmp_ / "plain"), "not a folder");
}

TEST_F(UserFolderTest, UnwritableFolderFailsWithoutPartialFile)
{
    // The folder belongs to the unprivileged user when the tests run as
    // root, and the check runs as that user.
    ::chmod(tmp_.path().c_str(), 0755);
    ::chmod(seed_.c_str(), 0644);
    const std::string dir = tmp_ / "locked";
    fs::create_directory(dir);
    // Ownership is settled before the mode becomes 0500, which lets the owner list and enter the
    // folder but not create files in it.
    zelk::test::OwnByNobody(dir);
    ::chmod(dir.c_str(), 0500);
    zelk::test::InChildUnprivileged([&]() -> std::string {
        const std::string before = Cwd();
        // Findings are gathered as text and returned rather than raised with EXPECT; an empty
        // string means that all checks held.
        std::string failures;
        const zelk::Result<void> entered = zelk::EnterFolder(dir, seed_);
        if (entered)
            failures += "entered a folder it cannot write\n";
        else if (entered.error().message.find(dir) == std::string::npos)
            failures += "the message does not name the folder: " + entered.error().message + "\n";
        if (Cwd() != before)
            failures += "the working folder changed\n";
        return failures;
    });
    ::chmod(dir.c_str(), 0700);
    EXPECT_TRUE(Listing(dir).empty());
}

}  // namespace
