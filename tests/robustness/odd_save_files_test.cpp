// Save files that are not UTF-8: written on a Japanese Windows machine
// (CP932), in another code page, or no text at all. They are read as
// console text the window can show, and their bytes are never lost: the
// first save that replaces one keeps the original as the backup.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/save_file.h"
#include "runtime/encoding.h"
#include "runtime/files.h"
#include "tests/support/temp_dir.h"

namespace zelk {
namespace {

using test::TempDir;

std::string Slurp(const std::string& name) { return ReadWholeFile(name).value_or("<unreadable>"); }

std::string RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng() & 0xFF);
    return bytes;
}

TEST(OddSaveFiles, each_kind_of_file_is_read_as_utf8_text_and_says_whether_converted)
{
    using namespace std::string_literals;
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        const char* what;
        std::string bytes;
        TextSource source;
        std::string text;
    } cases[] = {
        {"ASCII", "H2O\r\n=  18.015\r\n", TextSource::Utf8, "H2O\r\n=  18.015\r\n"},
        {"UTF-8", "\xE6\xB0\xB4 H2O\r\n", TextSource::Utf8, "\xE6\xB0\xB4 H2O\r\n"},
        {"UTF-8 with NUL", "a\0b\r\n"s, TextSource::Utf8, "a\0b\r\n"s},
        {"CP932", "\x90\x85 H2O\r\n=  18.015\r\n", TextSource::Cp932, "\xE6\xB0\xB4 H2O\r\n=  18.015\r\n"},
        {"CP932 katakana", "\xB1\xB2\r\n", TextSource::Cp932, "\xEF\xBD\xB1\xEF\xBD\xB2\r\n"},
        {"Latin-1", "caf\xE9\r\n", TextSource::Damaged, "caf" + fffd + "\r\n"},
        {"binary", "\x80\xFF\x00"s, TextSource::Damaged, fffd + fffd + "\0"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string name = dir.Write("Zelk.$$$", c.bytes);
        const Result<LoadedText> loaded = ReadSaveFile(name);
        ASSERT_TRUE(loaded) << loaded.error().message;
        EXPECT_EQ(loaded->source, c.source);
        EXPECT_EQ(loaded->text, c.text);
        EXPECT_EQ(loaded->Converted(), c.source != TextSource::Utf8);
        EXPECT_EQ(TextLoad(name), c.text);
        const std::string notice = ConversionNotice(*loaded, name);
        if (loaded->Converted()) {
            EXPECT_NE(notice.find(name + ".bak"), std::string::npos) << notice;
        } else {
            EXPECT_EQ(notice, "");
        }
    }
}

// Resume, then the next save (CLR or closing): the original bytes are the
// backup, the save file is UTF-8 and reads back unconverted; a later save of
// the same text leaves the backup alone.
TEST(OddSaveFiles, the_first_save_keeps_the_original_bytes_as_the_backup)
{
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"CP932", "\x90\x85\r\n"},  // 水
        {"64 KiB of random bytes", RandomBytes(65536, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string name = dir.Write("Zelk.$$$", c.bytes);
        const std::string console = TextLoad(name);  // Resume
        ASSERT_TRUE(IsUtf8(console));
        ASSERT_EQ(TextSave(console, name), Written::BackedUp);  // CLR
        EXPECT_EQ(Slurp(BackupNameOf(name)), c.bytes) << "the original bytes were not kept";
        EXPECT_EQ(Slurp(name), console + "\r\n");
        const Result<LoadedText> again = ReadSaveFile(name);
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->Converted());
        EXPECT_EQ(again->text, console + "\r\n");

        ASSERT_EQ(TextSave(console, name), Written::Replaced);
        EXPECT_EQ(Slurp(BackupNameOf(name)), c.bytes);
    }
}

TEST(OddSaveFiles, cp932_text_reads_as_its_characters)
{
    TempDir dir;
    // "水素 H2" and a result line, as a Japanese Windows console saved it.
    const std::string name = dir.Write("Zelk.$$$", "\x90\x85\x91\x66 H2\r\n=  2.016\r\n");
    const Result<LoadedText> loaded = ReadSaveFile(name);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->source, TextSource::Cp932);
    EXPECT_EQ(loaded->text, "\xE6\xB0\xB4\xE7\xB4\xA0 H2\r\n=  2.016\r\n");
}

TEST(OddSaveFiles, a_missing_file_is_empty_unconverted_text)
{
    TempDir dir;
    const Result<LoadedText> missing = ReadSaveFile(dir / "Zelk.$$$");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->text, "");
    EXPECT_FALSE(missing->Converted());
}

}  // namespace
}  // namespace zelk
