#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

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

TEST(WriteFileAtomic, writes_and_replaces_exact_bytes)
{
    TempDir dir;
    std::string target = dir / "Zelk.$$$";
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(target, std::string("ab\r\n\0x", 6), &error)) << error;
    EXPECT_EQ(ReadWholeFile(target), std::string("ab\r\n\0x", 6));
    ASSERT_TRUE(WriteFileAtomic(target, "new", &error)) << error;
    EXPECT_EQ(ReadWholeFile(target), "new");
    // No temporary file is left behind.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(WriteFileAtomic, failures_leave_the_old_file_and_say_why)
{
    TempDir dir;
    std::string error;
    std::string readOnly = dir.Write("ro", "old");
    ::chmod(readOnly.c_str(), 0444);
    EXPECT_FALSE(WriteFileAtomic(readOnly, "new", &error));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_EQ(ReadWholeFile(readOnly), "old");

    std::filesystem::create_directory(dir / "adir");
    error.clear();
    EXPECT_FALSE(WriteFileAtomic(dir / "adir", "new", &error));
    EXPECT_NE(error.find("adir"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "adir"));

    error.clear();
    EXPECT_FALSE(WriteFileAtomic(dir / "no/such/folder/file", "x", &error));
    EXPECT_FALSE(error.empty());
}

TEST(ReadWholeFile, missing_or_unreadable_gives_nothing)
{
    TempDir dir;
    EXPECT_FALSE(ReadWholeFile(dir / "missing").has_value());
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
