// Faults on disk: folders and files that cannot be written or read, a full
// disk, element data files that are binary, hold NUL bytes or are huge, and
// a save interrupted by SIGKILL at random moments.
//
// Permission bits do not stop root. When the tests run as root, each
// permission case runs in a child process that has become the unprivileged
// user "nobody" (uid 65534); where that is not possible the case is skipped
// with the reason, never passed untried.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "console/save_file.h"
#include "elements/loaddat.h"
#include "runtime/files.h"
#include "tests/support/recording_surface.h"
#include "tests/robustness/fault_texts.h"
#include "tests/support/private_mounts.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

extern char** environ;

namespace zelk {
namespace {

// The helper program is built next to this test program.
std::string FaultHelper()
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zelk_fault_helper").string();
}

namespace fs = std::filesystem;
using test::Checks;
using test::InChild;
using test::InChildUnprivileged;
using test::kSkip;
using test::Listing;
using test::TempDir;

std::string Slurp(const std::string& name) { return ReadWholeFile(name).value_or("<unreadable>"); }

// A folder the unprivileged user owns when the tests run as root, holding
// an earlier save file.
struct SaveFolder {
    TempDir top;
    std::string path;
    std::string name;
    const std::string old = "earlier console text\r\n=  18.015\r\n";

    SaveFolder()
    {
        ::chmod(top.path().c_str(), 0755);
        path = top / "work";
        ::mkdir(path.c_str(), 0755);
        name = path + "/Zelk.$$$";
        std::ofstream(name, std::ios::binary) << old;
        Own(path);
        Own(name);
    }
    ~SaveFolder()
    {
        ::chmod(path.c_str(), 0755);
        ::chmod(name.c_str(), 0644);
    }
    static void Own(const std::string& p) { test::OwnByNobody(p); }
};

// What every failed save must leave: false, a message naming the file, the
// earlier content byte for byte, and no other file in the folder.
std::string FailedSaveLeavesAll(const SaveFolder& f, const std::string& text)
{
    Checks check;
    const auto before = Listing(f.path);
    const Result<Written> saved = TextSave(text, f.name);
    const std::string error = saved ? std::string() : saved.error().message;
    check(!saved, "the save reported success");
    check(error.find("Zelk.$$$") != std::string::npos, "the message does not name the file: \"" + error + "\"");
    check(Slurp(f.name) == f.old, "the earlier save file changed");
    check(Listing(f.path) == before, "the folder holds other files than before");
    return check.failures;
}

TEST(SaveFaults, read_only_folder_fails_with_a_message_and_keeps_the_old_file)
{
    SaveFolder f;
    ::chmod(f.path.c_str(), 0555);
    InChildUnprivileged([&] {
        std::string report = FailedSaveLeavesAll(f, "new text");
        // Reading still works in a folder that cannot be written.
        if (TextLoad(f.name) != f.old)
            report += "the save file cannot be read back from the read-only folder\n";
        return report;
    });
}

TEST(SaveFaults, read_only_save_file_is_not_replaced)
{
    SaveFolder f;
    ::chmod(f.name.c_str(), 0444);
    InChildUnprivileged([&] {
        std::string report = FailedSaveLeavesAll(f, "new text");
        struct stat st {};
        if (::stat(f.name.c_str(), &st) != 0 || (st.st_mode & 0777) != 0444)
            report += "the file's permissions changed\n";
        return report;
    });
    // Root is held back by the same rule: a file made read-only stays so.
    EXPECT_EQ(FailedSaveLeavesAll(f, "new text"), "");
}

TEST(SaveFaults, save_file_that_is_a_folder_stays_a_folder)
{
    TempDir dir;
    const std::string name = dir / "Zelk.$$$";
    ASSERT_EQ(::mkdir(name.c_str(), 0755), 0);
    std::ofstream(name + "/inside", std::ios::binary) << "kept";
    const auto before = Listing(dir.path());
    const Result<Written> saved = TextSave("new text", name);
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().message.find("Zelk.$$$"), std::string::npos) << saved.error().message;
    EXPECT_TRUE(fs::is_directory(name));
    EXPECT_EQ(Slurp(name + "/inside"), "kept");
    EXPECT_EQ(Listing(dir.path()), before);
    EXPECT_EQ(TextLoad(name), "");
}

TEST(SaveFaults, unreadable_save_file_reads_as_empty)
{
    SaveFolder f;
    ::chmod(f.name.c_str(), 0200);  // writable, not readable
    InChildUnprivileged([&] {
        Checks check;
        check(TextLoad(f.name).empty(), "an unreadable save file gave text");
        const Result<LoadedText> read = ReadSaveFile(f.name);
        check(!read && read.error().code == EACCES && read.error().message.find("Zelk.$$$") != std::string::npos,
              "reading an unreadable save file gave no error naming it");
        // It can still be replaced, since the folder is writable.
        const Result<Written> saved = TextSave("new", f.name);
        check(saved.has_value(), "saving over an unreadable file failed: " + (saved ? std::string() : saved.error().message));
        return check.failures;
    });
}

// A disk that fills up during the save: a small tmpfs in a private mount
// namespace, filled to the last block before the save.
TEST(SaveFaults, full_disk_fails_with_a_message_and_keeps_the_old_file)
{
    TempDir top;
    ::chmod(top.path().c_str(), 0755);
    const std::string mountPoint = top / "small";
    ASSERT_EQ(::mkdir(mountPoint.c_str(), 0755), 0);
    InChild([&] {
        if (std::string skip = test::EnterPrivateMounts(); !skip.empty())
            return skip;
        if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
            return std::string(kSkip) + "cannot mount a small tmpfs: " + std::strerror(errno);

        const std::string name = mountPoint + "/Zelk.$$$";
        const std::string old = "earlier console text\r\n";
        std::ofstream(name, std::ios::binary) << old;
        // Fill every free block.
        int fill = ::open((mountPoint + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
        if (fill < 0)
            return std::string("cannot create the filler file: ") + std::strerror(errno);
        std::string block(4096, 'f');
        while (::write(fill, block.data(), block.size()) > 0) {
        }
        const int fillErr = errno;
        ::close(fill);
        Checks check;
        check(fillErr == ENOSPC, std::string("filling the disk stopped with ") + std::strerror(fillErr));

        const auto before = Listing(mountPoint);
        const Result<Written> saved = TextSave(std::string(200000, 'x'), name);
        const std::string error = saved ? std::string() : saved.error().message;
        check(!saved, "the save reported success on a full disk");
        check(error.find("Zelk.$$$") != std::string::npos, "the message does not name the file: \"" + error + "\"");
        check(Slurp(name) == old, "the earlier save file changed");
        check(Listing(mountPoint) == before, "the folder holds other files than before");
        return check.failures;
    });
}

// A write that fails part-way for another reason: the file size limit
// (with SIGXFSZ ignored as the programs do at start; the test of a real
// process under the limit is in save_process_test.cpp).
TEST(SaveFaults, write_failing_part_way_keeps_the_old_file)
{
    SaveFolder f;
    InChild([&] {
        IgnoreFileSizeSignal();
        rlimit limit{8192, 8192};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return std::string("cannot limit the file size: ") + std::strerror(errno);
        return FailedSaveLeavesAll(f, std::string(100000, 'x'));
    });
}

// The interrupted save. A helper program saves two different texts in
// turn, as fast as it can; it is killed with SIGKILL at a random moment,
// many times over. The save file and its backup must always be exactly one
// of the two, and the only other files may be the temporary files of
// interrupted saves: at most two a kill (the new text, and the link of the
// old one on its way to the backup's name), each holding the start of one of
// the two texts, all of which the clean-up at start removes.
TEST(SaveFaults, sigkill_during_saves_leaves_the_old_or_the_new_file)
{
    TempDir dir;
    const std::string name = dir / "Zelk.$$$";
    const std::string a = test::SaveTextA() + "\r\n";
    const std::string b = test::SaveTextB() + "\r\n";
    std::ofstream(name, std::ios::binary) << a;

    std::mt19937 rng(20240601);
    int sawA = 0;
    int sawB = 0;
    int total = 0;  // temporary files left by the kills so far
    constexpr int kKills = 40;
    for (int kill = 1; kill <= kKills && !HasFailure(); ++kill) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string helper = FaultHelper();
        std::string mode = "save-loop";
        std::string folder = dir.path();
        char* argv[] = {helper.data(), mode.data(), folder.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);

        // Wait until the first save is done, so that the kill lands in the loop.
        pollfd p{out[0], POLLIN, 0};
        char ready[6] = {};
        bool started = ::poll(&p, 1, 30000) == 1 && ::read(out[0], ready, sizeof ready) == 6;
        ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(0, 4000)(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out[0]);
        ASSERT_TRUE(started) << "the save loop did not start";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save loop ended by itself";

        const std::string now = Slurp(name);
        ASSERT_TRUE(now == a || now == b) << "after kill " << kill << " the save file holds " << now.size()
                                          << " bytes that are neither text";
        (now == a ? sawA : sawB)++;

        int strays = 0;
        for (const auto& entry : Listing(dir.path())) {
            if (entry == "Zelk.$$$")
                continue;
            if (entry == "Zelk.$$$.bak") {
                // The backup generation is a whole earlier save, never a part.
                const std::string bak = Slurp(dir / entry);
                ASSERT_TRUE(bak == a || bak == b) << "after kill " << kill << " the backup holds " << bak.size()
                                                  << " bytes that are neither text";
                continue;
            }
            ++strays;
            ASSERT_TRUE(entry.rfind(".Zelk.$$$.tmp-", 0) == 0 || entry.rfind(".Zelk.$$$.bak.tmp-", 0) == 0)
                << "unexpected file " << entry;
            const std::string part = Slurp(dir / entry);
            EXPECT_TRUE(a.compare(0, part.size(), part) == 0 || b.compare(0, part.size(), part) == 0)
                << entry << " is not the start of a save";
        }
        // One for the new text, one for the backup's link to the old.
        EXPECT_LE(strays, 2 * kill) << "more temporary files than interrupted saves";
        total = strays;
    }
    // Both texts were seen, so the kills fell at different points of the loop.
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);

    // What the kills left behind is recognised and removed, and nothing else.
    const Result<int> removed = RemoveStaleSaveTemporaries(dir.path());
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_EQ(*removed, total);
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"Zelk.$$$", "Zelk.$$$.bak"}));
}

// --- Element data files --------------------------------------------------

// A table already holding two records, to see whether a load touched it.
void Preload(ElementTable& table)
{
    table.Set(1, 1, "Ab");
    table.Set(1, 3, "1.5");
    table.Set(2, 1, "Cd");
    table.Set(2, 3, "2.5");
}

TEST(DataFileFaults, unreadable_file_is_like_a_missing_one)
{
    TempDir top;
    ::chmod(top.path().c_str(), 0755);
    const std::string file = top.Write("secret.dat", "H,1,1.0080\r\n");
    ::chmod(file.c_str(), 0);
    InChildUnprivileged([&] {
        Checks check;
        ElementTable table;
        Preload(table);
        test::RecordingSurface surface;
        surface.Print("earlier message");
        check(!LoadDat(file, table, surface).has_value(), "an unreadable file gave a count");
        check(table(1, 1) == "Ab" && table(2, 1) == "Cd" && table(1, 3) == "1.5", "the table changed");
        check(surface.clears == 1 && surface.lines.empty(), "the print surface was not cleared");
        return check.failures;
    });
}

TEST(DataFileFaults, fifo_and_devices_are_not_read)
{
    TempDir dir;
    const std::string fifo = dir / "pipe.dat";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& name : {fifo, std::string("/dev/zero"), std::string("/dev/null"), dir.path()}) {
        ElementTable table;
        Preload(table);
        test::RecordingSurface surface;
        // A FIFO would block the open and /dev/zero never ends: neither may be opened.
        EXPECT_FALSE(LoadDat(name, table, surface).has_value()) << name;
        EXPECT_EQ(table(1, 1), "Ab") << name;
    }
}

TEST(DataFileFaults, binary_content_loads_at_most_200_records_in_bounds)
{
    TempDir dir;
    std::mt19937 rng(5);
    for (int round = 0; round < 20; ++round) {
        std::string bytes(65536, '\0');
        for (char& c : bytes)
            c = static_cast<char>(rng() & 0xFF);
        const std::string file = dir.Write("binary.dat", bytes);
        ElementTable table;
        Preload(table);
        test::RecordingSurface surface;
        const Result<int> n = LoadDat(file, table, surface);
        ASSERT_TRUE(n.has_value());
        ASSERT_GE(*n, 0);
        ASSERT_LE(*n, kMaxElements);
        for (int row = *n + 1; row <= kMaxElements; ++row) {
            ASSERT_EQ(table(row, 1), "") << "row " << row;
            ASSERT_EQ(table(row, 3), "") << "row " << row;
        }
    }
}

TEST(DataFileFaults, nul_bytes_are_ordinary_characters)
{
    TempDir dir;
    using namespace std::string_literals;
    const std::string file = dir.Write("nul.dat", "H\0x,1,1.5\r\n\0,2,3\r\nO,8,15.999\0\r\n"s);
    ElementTable table;
    test::RecordingSurface surface;
    ASSERT_EQ(LoadDat(file, table, surface), 3);
    EXPECT_EQ(table(1, 1), "H\0x"s);  // the whole symbol, not cut at the NUL
    EXPECT_EQ(table(1, 3), "1.5");
    EXPECT_EQ(table(2, 1), "\0"s);    // a NUL is no skip character
    EXPECT_EQ(table(3, 1), "O");
    EXPECT_EQ(table(3, 3), "15.999\0"s);
    // Symbols are compared whole: "H" is not the entry "H\0x".
    EXPECT_FALSE(table.Find("H", 3).has_value());
    EXPECT_EQ(table.Find("H\0x"s, 3)->weight, 1.5);
}

struct Probe {
    int records = -2;
    long peakKiB = -1;
};

// Runs the helper on a file in a fresh process and reads its answer.
Probe RunHelper(const std::string& mode, const std::string& file)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string helper = FaultHelper();
    std::string m = mode;
    std::string f = file;
    char* argv[] = {helper.data(), m.data(), f.data(), nullptr};
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; rc == 0 && (n = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (rc == 0)
        ::waitpid(pid, &status, 0);
    Probe p;
    if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "%d %ld", &p.records, &p.peakKiB) != 2)
        return {};
    return p;
}

// 100 MB of comment lines before the records: the reader streams, so the
// peak memory of a process that loads it is that of one loading a small
// file. The same measurement of a process that reads the whole file into
// memory shows the size, so the comparison can tell the two apart.
TEST(DataFileFaults, hundred_megabytes_of_comments_load_in_bounded_memory)
{
    TempDir dir;
    const std::string records = "H,1,1.0080\r\nO,8,15.999\r\n";
    const std::string small = dir.Write("small.dat", "; comment\r\n" + records);
    const std::string big = dir / "big.dat";
    {
        std::ofstream out(big, std::ios::binary);
        std::string lines;
        while (lines.size() < (1u << 20))
            lines += "; a comment line of the kind a data file opens with 0123456789\r\n\r\n   \r\n";
        for (int mb = 0; mb < 50; ++mb)
            out << lines;
        // One comment line of 50 MB with no line break in it.
        std::string chunk(1u << 20, 'x');
        out << "'";
        for (int mb = 0; mb < 50; ++mb)
            out << chunk;
        out << "\r\n" << records;
        ASSERT_TRUE(out.good());
    }
    ASSERT_GE(fs::file_size(big), 100u << 20);

    const Probe base = RunHelper("load", small);
    const Probe loaded = RunHelper("load", big);
    const Probe whole = RunHelper("read-whole", big);
    ASSERT_EQ(base.records, 2);
    ASSERT_EQ(loaded.records, 2) << "the records after the comments were not read";
    ASSERT_GT(whole.peakKiB, base.peakKiB + 90L * 1024) << "the measurement cannot see a whole-file read";
    EXPECT_LT(loaded.peakKiB - base.peakKiB, 16L * 1024)
        << "loading took " << loaded.peakKiB << " KiB at its peak, a small file " << base.peakKiB << " KiB";
}

}  // namespace
}  // namespace zelk
