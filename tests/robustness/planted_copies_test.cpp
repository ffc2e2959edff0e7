// Copies of the console in a folder that others may write: every copy and
// every temporary file is the user's alone (0600), and a copy is read only
// when it is a regular file of the user's own, reached without a link.
// Whatever else has a copy's name is named and never read.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/recovery_file.h"
#include "console/save_file.h"
#include "runtime/files.h"
#include "tests/support/in_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

mode_t ModeOf(const std::string& name)
{
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sets the umask for one test.
class Umask {
public:
    explicit Umask(mode_t mask) : before_(::umask(mask)) {}
    ~Umask() { ::umask(before_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t before_;
};

// The mode of each temporary file of `name` in `dir` while a write runs.
std::vector<mode_t> TemporaryModes(const std::string& dir, const std::string& name)
{
    std::vector<mode_t> modes;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string entry = e.path().filename().string();
        if (entry.rfind("." + name + ".tmp-", 0) == 0)
            modes.push_back(ModeOf(e.path().string()));
    }
    return modes;
}

TEST(PrivateCopies, copies_and_temporary_files_are_0600_and_a_save_file_keeps_its_mode_or_the_umasks)
{
    const Umask umask(022);
    TempDir dir;
    const std::string copy = dir / kRecoveryFileName;
    const std::string save = dir / kSaveFileName;
    struct Case {
        const char* name;
        std::string file;
        mode_t before;  // 0: no file before
        bool recovery;  // written as the recovery copy, else as the save file
        mode_t after;
    };
    const Case cases[] = {
        {"a new recovery copy", copy, 0, true, 0600},
        {"a recovery copy over one of 0644", copy, 0644, true, 0600},
        {"a new save file follows the umask", save, 0, false, 0644},
        {"a replaced save file keeps its mode", save, 0640, false, 0640},
        {"a replaced save file of 0600", save, 0600, false, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(c.file);
        if (c.before != 0) {
            dir.Write(fs::path(c.file).filename().string(), "earlier\r\n");
            ASSERT_EQ(::chmod(c.file.c_str(), c.before), 0);
        }
        // The temporary file's mode, looked at between the pieces.
        std::vector<mode_t> seen;
        int piece = 0;
        const NextPiece text = [&]() -> std::string_view {
            if (piece == 1)
                seen = TemporaryModes(dir.path(), fs::path(c.file).filename().string());
            return ++piece <= 2 ? std::string_view("H2O\r\n") : std::string_view();
        };
        const auto written = c.recovery ? WriteRecovery(text, c.file) : TextSave(text, c.file);
        ASSERT_TRUE(written) << written.error().message;
        EXPECT_EQ(seen, std::vector<mode_t>{0600});
        EXPECT_EQ(ModeOf(c.file), c.after);
    }
}

TEST(PrivateCopies, an_emergency_copy_is_0600_in_a_state_folder_made_0700_named_after_the_folder_and_the_time)
{
    const Umask umask(0);  // the widest: nothing of the modes comes from it
    TempDir state;
    const std::string folder = state.path() + "/zelk";
    const Result<std::string> copy = WriteEmergencyCopy(OnePiece("NaCl\r\n"), "/home/u/lab", folder);
    ASSERT_TRUE(copy) << copy.error().message;
    EXPECT_EQ(ModeOf(folder), 0700U);
    EXPECT_EQ(ModeOf(*copy), 0600U);
    EXPECT_EQ(ReadWholeFile(*copy).value_or(""), "NaCl\r\n");
    const std::string name = fs::path(*copy).filename().string();
    EXPECT_EQ(name.rfind("home-u-lab.", 0), 0U) << name;
    EXPECT_TRUE(name.ends_with("." + std::to_string(::getpid()) + ".recovery")) << name;

    // 2027-01-04 18:40:44 UTC, told in local time.
    const std::time_t when = 1799174444;
    std::tm local = {};
    ::localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string named = EmergencyCopyName("/home/u/lab", when, 1234);
    EXPECT_NE(named.find(std::string(".") + stamp + ".1234.recovery"), std::string::npos) << named;
    // Folders that read alike are told apart; a long path keeps its end.
    EXPECT_NE(EmergencyCopyName("/home/u/lab", when, 1), EmergencyCopyName("/home/u-lab", when, 1));
    const std::string deep = "/" + std::string(300, 'd') + "/end";
    EXPECT_LT(EmergencyCopyName(deep, when, 1).size(), 255U);
    EXPECT_NE(EmergencyCopyName(deep, when, 1).find("-end."), std::string::npos);

    // No state folder to be had: an error, not a copy elsewhere.
    const std::string file = state.Write("a-file", "");
    EXPECT_FALSE(WriteEmergencyCopy(OnePiece("x"), "/home/u/lab", file + "/zelk"));
}

// The copies found for a folder, and what was refused, in a child process
// that is the unprivileged user when the test runs as root, so that a file
// of the test's own is another user's there.
TEST(PlantedCopies, only_regular_files_of_the_users_own_are_read_anything_else_is_named)
{
    TempDir dir;
    TempDir stateDir;
    const std::string state = stateDir.path() + "/zelk";
    fs::create_directories(state);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);  // a folder others can write
    ASSERT_EQ(::chmod(stateDir.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(state.c_str(), 0777), 0);
    // Another user's file, readable by all (the test's own, as root).
    const std::string planted = dir.Write(ReadOnlyRecoveryName(11), "planted\r\n");
    ASSERT_EQ(::chmod(planted.c_str(), 0644), 0);
    const bool planter = ::geteuid() == 0;  // the child is then another user than the file's
    test::InChildUnprivileged([&] {
        test::Checks check;
        const test::InFolder here(dir.path());
        // A link to a 0600 file of the user's own, as the folder's copy.
        TempDir secretDir;
        const std::string secret = secretDir.Write("secret", "private words\r\n");
        ::chmod(secret.c_str(), 0600);
        check(::symlink(secret.c_str(), kRecoveryFileName) == 0, "symlink");
        // A FIFO as a read-only window's copy: never opened for reading
        // in a way that waits.
        check(::mkfifo(ReadOnlyRecoveryName(12).c_str(), 0600) == 0, "mkfifo");
        // The user's own copies: a read-only window's and an emergency copy
        // of this folder; one of another folder of the same readable name.
        check(WriteRecovery(OnePiece("KCl\r\n"), ReadOnlyRecoveryName(13)).has_value(), "own read-only copy");
        check(WriteRecovery(OnePiece("NaCl\r\n"), state + "/" + EmergencyCopyName(dir.path(), 0, 1)).has_value(),
              "own emergency copy");
        const std::string alike = fs::path(dir.path()).parent_path().string() + "-" +
                                  fs::path(dir.path()).filename().string();
        check(WriteRecovery(OnePiece("other\r\n"), state + "/" + EmergencyCopyName(alike, 0, 1)).has_value(),
              "other folder's copy");
        // Names that are no copies.
        check(WriteRecovery(OnePiece("no"), std::string(kRecoveryFileName) + "-12a").has_value(), "odd name");

        const LeftCopies left = FindLeftCopies(dir.path(), state);
        std::vector<std::string> texts;
        for (const LeftCopy& c : left.copies)
            texts.push_back(c.text);
        check(texts == std::vector<std::string>{"KCl\r\n", "NaCl\r\n"},
              "offered: " + std::to_string(texts.size()) + " copies");
        std::string refused;
        for (const std::string& r : left.refused)
            refused += r + "\n";
        check(left.refused.size() == (planter ? 3U : 2U), "refused:\n" + refused);
        check(refused.find("\"Zelk.$$$.recovery\" is a symbolic link to \"" + secret + "\"") != std::string::npos,
              "the link is named with its target:\n" + refused);
        check(refused.find("Zelk.$$$.recovery-12\" is not a regular file") != std::string::npos,
              "the FIFO is named:\n" + refused);
        if (planter)
            check(refused.find("Zelk.$$$.recovery-11\" belongs to another user") != std::string::npos,
                  "the other user's file is named:\n" + refused);
        check(refused.find("private words") == std::string::npos && refused.find("planted") == std::string::npos,
              "nothing of what was refused is read");
        // The refused ones stay as they were.
        check(ReadWholeFile(secret).value_or("") == "private words\r\n", "the secret changed");
        check(ReadOwnFile(ReadOnlyRecoveryName(13)).value_or("") == "KCl\r\n", "ReadOwnFile of an own file");
        return check.failures;
    });
}

}  // namespace
}  // namespace zelk
