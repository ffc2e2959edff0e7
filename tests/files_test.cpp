#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "runtime/encoding.h"
#include "runtime/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

using namespace zelk;
using zelk::test::TempDir;

TEST(FileExists, only_normal_files_count)
{
    TempDir dir;
    dir.Write("MW.DAT", "H,1,1\r\n");
    dir.Write(".hidden", "x");
    dir.Write("a*b?", "x");
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink(dir / "MW.DAT", dir / "link");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");

    EXPECT_TRUE(FileExists(dir / "MW.DAT"));
    EXPECT_TRUE(FileExists(dir / "link")) << "a link to a normal file is that file";
    EXPECT_TRUE(FileExists(dir / "a*b?")) << "wildcard characters are literal";
    EXPECT_FALSE(FileExists(dir / "M*"));
    EXPECT_FALSE(FileExists(dir / "MW.DA?"));
    EXPECT_FALSE(FileExists(dir / ".hidden"));
    EXPECT_FALSE(FileExists(dir / "folder"));
    EXPECT_FALSE(FileExists(dir / "dangling"));
    EXPECT_FALSE(FileExists(dir / "missing"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists("/dev/null"));
    EXPECT_FALSE(FileExists(dir.path() + "/"));
}

std::vector<std::string> Entries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Slurp(const std::string& name) { return ReadWholeFile(name).value_or("<unreadable>"); }

struct stat StatOf(const std::string& name)
{
    struct stat st {};
    EXPECT_EQ(::lstat(name.c_str(), &st), 0) << name;
    return st;
}

// Sets the umask for one test and puts the earlier one back.
class Umask {
public:
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t saved_;
};

TEST(WriteFileAtomic, writes_and_replaces_exact_bytes)
{
    TempDir dir;
    std::string target = dir / "Zelk.$$$";
    Result<Written> first = WriteFileAtomic(target, std::string("ab\r\n\0x", 6));
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(*first, Written::Created);
    EXPECT_EQ(Slurp(target), std::string("ab\r\n\0x", 6));
    Result<Written> second = WriteFileAtomic(target, "new");
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(*second, Written::Replaced);
    EXPECT_EQ(Slurp(target), "new");
    // No temporary file is left behind, and no backup unless asked for.
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"Zelk.$$$"});
}

TEST(WriteFileAtomic, failures_leave_the_old_file_and_say_why)
{
    TempDir dir;
    std::string readOnly = dir.Write("ro", "old");
    ::chmod(readOnly.c_str(), 0444);
    Result<Written> ro = WriteFileAtomic(readOnly, "new");
    ASSERT_FALSE(ro);
    EXPECT_NE(ro.error().message.find("read-only"), std::string::npos) << ro.error().message;
    EXPECT_EQ(Slurp(readOnly), "old");

    std::filesystem::create_directory(dir / "adir");
    Result<Written> folder = WriteFileAtomic(dir / "adir", "new");
    ASSERT_FALSE(folder);
    EXPECT_NE(folder.error().message.find("adir"), std::string::npos) << folder.error().message;
    EXPECT_EQ(folder.error().code, EISDIR);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "adir"));

    Result<Written> nowhere = WriteFileAtomic(dir / "no/such/folder/file", "x");
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().code, ENOENT);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"adir", "ro"}));
}

// A replaced file keeps its permission bits whatever the umask; a new one
// gets rw for everyone less the umask.
TEST(WriteFileAtomic, replaced_files_keep_their_mode_new_ones_follow_the_umask)
{
    TempDir dir;
    struct Case {
        mode_t umask;
        mode_t before;  // 0: no file before
        mode_t after;
    };
    const Case cases[] = {
        {022, 0, 0644}, {027, 0, 0640}, {0, 0, 0666}, {077, 0, 0600},
        {022, 0600, 0600}, {077, 0664, 0664}, {0, 0640, 0640}, {022, 0606, 0606},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("umask " + std::to_string(c.umask) + ", before " + std::to_string(c.before));
        const std::string name = dir / "Zelk.$$$";
        std::filesystem::remove(name);
        if (c.before != 0) {
            dir.Write("Zelk.$$$", "old");
            ASSERT_EQ(::chmod(name.c_str(), c.before), 0);
        }
        Umask mask(c.umask);
        ASSERT_TRUE(WriteFileAtomic(name, "new", {.ifExists = IfExists::Replace, .backup = dir / "Zelk.$$$.bak"}));
        EXPECT_EQ(StatOf(name).st_mode & 07777, c.after);
        if (c.before != 0) {
            // The backup is the earlier file itself, with its bits.
            EXPECT_EQ(StatOf(dir / "Zelk.$$$.bak").st_mode & 07777, c.before);
        }
    }
}

// One generation: a write of other bytes keeps the replaced file (the same
// file, linked, not a copy) as the backup; the same bytes again leave it.
TEST(WriteFileAtomic, backup_keeps_the_replaced_file_when_the_bytes_change)
{
    TempDir dir;
    const std::string name = dir / "Zelk.$$$";
    const std::string bak = dir / "Zelk.$$$.bak";
    const WriteOptions options{.ifExists = IfExists::Replace, .backup = bak};

    ASSERT_EQ(WriteFileAtomic(name, "one", options), Written::Created);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"Zelk.$$$"}) << "nothing to back up at first";

    const ino_t one = StatOf(name).st_ino;
    ASSERT_EQ(WriteFileAtomic(name, "two", options), Written::BackedUp);
    EXPECT_EQ(Slurp(name), "two");
    EXPECT_EQ(Slurp(bak), "one");
    EXPECT_EQ(StatOf(bak).st_ino, one) << "the backup is a copy, not the replaced file";

    // The same bytes again: the file is written, the backup stays as it was.
    const struct stat bakBefore = StatOf(bak);
    ASSERT_EQ(WriteFileAtomic(name, "two", options), Written::Replaced);
    EXPECT_EQ(Slurp(bak), "one");
    EXPECT_EQ(StatOf(bak).st_ino, bakBefore.st_ino);
    EXPECT_EQ(StatOf(bak).st_mtim.tv_nsec, bakBefore.st_mtim.tv_nsec);

    // Same length, other bytes: a change all the same.
    ASSERT_EQ(WriteFileAtomic(name, "tw0", options), Written::BackedUp);
    EXPECT_EQ(Slurp(bak), "two");
    ASSERT_EQ(WriteFileAtomic(name, "three", options), Written::BackedUp);
    EXPECT_EQ(Slurp(bak), "tw0");
    EXPECT_EQ(StatOf(bak).st_nlink, 1u) << "the backup still shares its file with something";
    EXPECT_EQ((Entries(dir.path())), (std::vector<std::string>{"Zelk.$$$", "Zelk.$$$.bak"}));
}

// Content given a piece at a time: the pieces are written in order, and
// whether the bytes changed (so whether a backup is made) is judged on the
// whole file, however the pieces fall and beyond the first block read.
TEST(WriteFileAtomic, content_in_pieces_is_written_whole_and_judged_whole)
{
    TempDir dir;
    const std::string name = dir / "Zelk.$$$";
    const std::string bak = dir / "Zelk.$$$.bak";
    const WriteOptions options{.ifExists = IfExists::Replace, .backup = bak};
    std::string content;
    for (int i = 0; content.size() < 200'000; ++i)
        content += "line " + std::to_string(i) + "\r\n";
    // Pieces of 1, 2, 3 ... bytes, and whatever is left as the last.
    auto inPieces = [](const std::string& text) {
        return [&text, at = std::size_t{0}, size = std::size_t{0}]() mutable -> std::string_view {
            const std::string_view piece = std::string_view(text).substr(at, ++size);
            at += piece.size();
            return piece;
        };
    };
    ASSERT_EQ(WriteFileAtomic(name, inPieces(content), options), Written::Created);
    EXPECT_TRUE(Slurp(name) == content);
    // The same bytes in other pieces: no backup.
    ASSERT_EQ(WriteFileAtomic(name, content, options), Written::Replaced);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"Zelk.$$$"});
    // One byte changed near the end, the size the same: a change.
    std::string changed = content;
    changed[changed.size() - 3] = 'X';
    ASSERT_EQ(WriteFileAtomic(name, inPieces(changed), options), Written::BackedUp);
    EXPECT_TRUE(Slurp(name) == changed);
    EXPECT_TRUE(Slurp(bak) == content);
}

// A piece that cannot be made (here: an exception) ends the write as a
// failure does: the earlier file and the backup stay, no temporary file is
// left, and the exception reaches the caller.
TEST(WriteFileAtomic, a_piece_that_throws_leaves_the_earlier_file)
{
    TempDir dir;
    const std::string name = dir.Write("Zelk.$$$", "old");
    const WriteOptions options{.ifExists = IfExists::Replace, .backup = dir / "Zelk.$$$.bak"};
    int calls = 0;
    const NextPiece failing = [&calls]() -> std::string_view {
        if (++calls == 3)
            throw std::bad_alloc();
        return "new piece ";
    };
    EXPECT_THROW((void)WriteFileAtomic(name, failing, options), std::bad_alloc);
    EXPECT_EQ(Slurp(name), "old");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"Zelk.$$$"});
}

TEST(WriteFileAtomic, a_backup_that_cannot_be_made_fails_the_write_and_keeps_both)
{
    TempDir dir;
    const std::string name = dir.Write("Zelk.$$$", "old");
    const std::string bak = dir / "Zelk.$$$.bak";
    std::filesystem::create_directory(bak);
    dir.Write("Zelk.$$$.bak/inside", "kept");
    Result<Written> w = WriteFileAtomic(name, "new", {.ifExists = IfExists::Replace, .backup = bak});
    ASSERT_FALSE(w);
    EXPECT_NE(w.error().message.find("Zelk.$$$.bak"), std::string::npos) << w.error().message;
    EXPECT_EQ(Slurp(name), "old");
    EXPECT_EQ(Slurp(bak + "/inside"), "kept");
    EXPECT_EQ((Entries(dir.path())), (std::vector<std::string>{"Zelk.$$$", "Zelk.$$$.bak"}));
}

// The no-replace mode: whatever has the name stays, nothing is written.
TEST(WriteFileAtomic, keep_mode_never_replaces_or_writes_through)
{
    TempDir dir;
    const WriteOptions keep{.ifExists = IfExists::Keep, .backup = {}};
    ASSERT_EQ(WriteFileAtomic(dir / "MW.DAT", "seed", keep), Written::Created);
    EXPECT_EQ(Slurp(dir / "MW.DAT"), "seed");
    EXPECT_EQ(WriteFileAtomic(dir / "MW.DAT", "other", keep), Written::Kept);
    EXPECT_EQ(Slurp(dir / "MW.DAT"), "seed");

    std::filesystem::create_symlink(dir / "nowhere", dir / "link");
    EXPECT_EQ(WriteFileAtomic(dir / "link", "other", keep), Written::Kept);
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
    EXPECT_EQ((Entries(dir.path())), (std::vector<std::string>{"MW.DAT", "link"}));
}

// Only the program's own temporary names, of the names given, go; nothing
// that merely looks alike.
TEST(RemoveStaleTemporaryFiles, removes_only_the_programs_own_leftovers)
{
    TempDir dir;
    const std::vector<std::string> stale = {".Zelk.$$$.tmp-a1B2c3", ".Zelk.$$$.tmp-ZZZZZZ", ".MW.DAT.tmp-000000"};
    const std::vector<std::string> kept = {
        "Zelk.$$$", "Zelk.$$$.bak", "MW.DAT",
        ".Zelk.$$$.tmp-a1B2c",    // five characters
        ".Zelk.$$$.tmp-a1B2c3x",  // seven
        ".Zelk.$$$.tmp-a1B2c!",   // not a letter or digit
        ".Zelk.$$$.tmp-a1 2c3",
        "Zelk.$$$.tmp-a1B2c3",    // not hidden
        ".zelk.$$$.tmp-a1B2c3",   // another name
        ".Zelk.$$$.bak.tmp-a1B2c3",
        ".Zelk.$$$-tmp-a1B2c3",
        ".other.tmp-a1B2c3",
        ".Zelk.$$$.a1B2c3",
    };
    for (const auto& n : stale)
        dir.Write(n, "part of a save");
    for (const auto& n : kept)
        dir.Write(n, "someone's");
    // A folder and a link with the very name are not files of ours.
    std::filesystem::create_directory(dir / ".Zelk.$$$.tmp-DIR000");
    const std::string elsewhere = dir.Write("elsewhere", "target");
    std::filesystem::create_symlink(elsewhere, dir / ".Zelk.$$$.tmp-LINK00");

    Result<int> removed = RemoveStaleTemporaryFiles(dir.path(), {"Zelk.$$$", "MW.DAT"});
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_EQ(*removed, 3);
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {".Zelk.$$$.tmp-DIR000", ".Zelk.$$$.tmp-LINK00", "elsewhere"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(dir.path()), expected);
    EXPECT_EQ(Slurp(elsewhere), "target");

    EXPECT_FALSE(RemoveStaleTemporaryFiles(dir / "missing", {"Zelk.$$$"}));
}

TEST(Encoding, utf8_is_told_from_other_bytes)
{
    using namespace std::string_literals;
    const struct {
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"", true}, {"H2O\r\n=  18.015\r\n", true}, {"\xE6\xB0\xB4", true}, {"\0"s, true},
        {"\xF0\x9F\x98\x80", true}, {"\xF4\x8F\xBF\xBF", true}, {"\xEF\xBF\xBD", true},
        {"\x90\x85", false},          // CP932 "水"
        {"caf\xE9", false},           // Latin-1
        {"\xC0\x80", false},          // overlong NUL
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\xE6\xB0", false},          // cut at the end
        {"\x80", false}, {"\xFF", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << testing::PrintToString(c.bytes);
}

TEST(Encoding, the_first_character_is_its_code_point_or_one_replaced_byte)
{
    const struct {
        std::string bytes;
        char32_t code;
        std::size_t length;
    } cases[] = {
        {"H2O", U'H', 1},
        {"\xC2\xB7" "5H2O", U'\u00B7', 2},        // middle dot
        {"\xE6\xB0\xB4", U'\u6C34', 3},           // 水
        {"\xE2\x82\x86", U'\u2086', 3},           // subscript six
        {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"\xEF\xBF\xBD", U'\uFFFD', 3},           // a real U+FFFD
        {"\xFF", U'\uFFFD', 1}, {"\x80", U'\uFFFD', 1},
        {"\xC0\x80", U'\uFFFD', 1},                // overlong
        {"\xED\xA0\x80", U'\uFFFD', 1},           // surrogate
        {"\xE6\xB0", U'\uFFFD', 1},                // cut short
    };
    for (const auto& c : cases) {
        const Utf8Character ch = FirstCharacter(c.bytes);
        EXPECT_EQ(ch.code, c.code) << testing::PrintToString(c.bytes);
        EXPECT_EQ(ch.length, c.length) << testing::PrintToString(c.bytes);
    }
}

TEST(Encoding, cp932_converts_only_when_valid_throughout)
{
    EXPECT_EQ(Cp932ToUtf8("\x90\x85"), std::optional<std::string>("\xE6\xB0\xB4"));  // 水
    // "H2O 水 ｱ" with CR LF: ASCII, a kanji, a half-width katakana.
    EXPECT_EQ(Cp932ToUtf8("H2O \x90\x85 \xB1\r\n"), std::optional<std::string>("H2O \xE6\xB0\xB4 \xEF\xBD\xB1\r\n"));
    EXPECT_EQ(Cp932ToUtf8(""), std::optional<std::string>(""));
    EXPECT_EQ(Cp932ToUtf8(std::string(100000, 'a') + "\x90\x85"),
              std::optional<std::string>(std::string(100000, 'a') + "\xE6\xB0\xB4"));
    for (const std::string bad : {"\x80", "\xA0", "\xFD", "a\x90", "\x90\x20"})
        EXPECT_FALSE(Cp932ToUtf8(bad).has_value()) << testing::PrintToString(bad);
}

TEST(Encoding, replacement_marks_each_bad_sequence_once)
{
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(Utf8WithReplacements("H2O \xE6\xB0\xB4"), "H2O \xE6\xB0\xB4");
    EXPECT_EQ(Utf8WithReplacements("a\xFF" "b"), "a" + fffd + "b");
    EXPECT_EQ(Utf8WithReplacements("\xE6\xB0x"), fffd + "x");
    EXPECT_EQ(Utf8WithReplacements("\xE6\xB0"), fffd);
    EXPECT_EQ(Utf8WithReplacements("\x90\x85"), fffd + fffd);
    EXPECT_EQ(Utf8WithReplacements("\xED\xA0\x80"), fffd + fffd + fffd);
    EXPECT_EQ(Utf8WithReplacements("\xF0\x9F\x98"), fffd);
    EXPECT_TRUE(IsUtf8(Utf8WithReplacements("\xC0\xC1\xF5\xFF\x80\xBF\xE0\x80")));
}

TEST(ReadWholeFile, missing_or_unreadable_gives_nothing)
{
    TempDir dir;
    Result<std::string> missing = ReadWholeFile(dir / "missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_NE(missing.error().message.find("missing"), std::string::npos) << missing.error().message;
    EXPECT_EQ(ReadWholeFile(dir.Write("empty", "")), "");
}

TEST(ReadWholeFile, unreadable_gives_nothing)
{
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string p = dir.Write("secret", "x");
    ::chmod(p.c_str(), 0);
    zelk::test::InChildUnprivileged([&]() -> std::string {
        return ReadWholeFile(p).has_value() ? "a file without read permission was read" : "";
    });
}
