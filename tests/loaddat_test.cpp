/*
 * Checks how element records are read from text into an ElementTable, and what is left in the
 * table when the text cannot be used. Syntax and length cases hand a stream buffer straight to
 * LoadDatFrom, while cases about file names, messages and the surface go through LoadDat with real
 * files. Both return the number of records stored or an error. A test often loads twice into one
 * table, because what a later or failed load leaves of the earlier rows is part of what is
 * checked.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "elements/loaddat.h"
#include "runtime/text.h"
#include "tests/support/recording_surface.h"
#include "tests/support/sanitizers.h"
#include "tests/support/shipped_files.h"
#include "tests/support/temp_dir.h"

using namespace zelk;
using zelk::test::RecordingSurface;
using zelk::test::TempDir;

namespace {

std::string Records(int from, int to)
{
    std::string s;
    for (int i = from; i <= to; ++i)
        s += "E" + std::to_string(i) + "," + std::to_string(i) + "," + std::to_string(i) + ".5\r\n";
    return s;
}

// A stream that remembers how far it was read.
class WatchedBuf : public std::streambuf {
public:
    explicit WatchedBuf(std::string text) : text_(std::move(text)) {}
    std::size_t furthest = 0;

protected:
    // No get area is ever set, so the inherited reading functions come to this method or to uflow
    // for each byte. Looking at a byte here does not count as reading it; only uflow moves the
    // position and furthest.
    int_type underflow() override { return pos_ < text_.size() ? traits_type::to_int_type(text_[pos_]) : traits_type::eof(); }
    int_type uflow() override
    {
        if (pos_ >= text_.size())
            return traits_type::eof();
        furthest = std::max(furthest, pos_ + 1);
        return traits_type::to_int_type(text_[pos_++]);
    }

private:
    std::string text_;
    std::size_t pos_ = 0;
};

class LoadDatTest : public ::testing::Test {
protected:
    // Writes the same file name each time, so a second call replaces the file but goes on with the
    // same table and surface.
    Result<int> Load(const std::string& bytes)
    {
        std::string p = dir.Write("data.dat", bytes);
        return LoadDat(p, table, surface);
    }
    void ExpectRow(int row, const std::string& a, const std::string& b, const std::string& c)
    {
        EXPECT_EQ(table(row, 1), a) << "row " << row;
        EXPECT_EQ(table(row, 2), b) << "row " << row;
        EXPECT_EQ(table(row, 3), c) << "row " << row;
    }
    TempDir dir;
    ElementTable table;
    RecordingSurface surface;
};

}  // namespace

TEST_F(LoadDatTest, reads_records_in_file_order)
{
    EXPECT_EQ(Load("; comment\r\nH,1,1.0080\r\nHe,2,4.0026\r\n"), 2);
    ExpectRow(1, "H", "1", "1.0080");
    ExpectRow(2, "He", "2", "4.0026");
    ExpectRow(3, "", "", "");
    EXPECT_EQ(surface.clears, 1);
}

TEST_F(LoadDatTest, reads_only_the_first_200_records)
{
    // Fifty records too many and then a quote that never closes: a reader that went on past record
    // 200 would run to the end of the text.
    std::string text = Records(1, 250) + "\"never closed";
    WatchedBuf buf(text);
    EXPECT_EQ(LoadDatFrom(buf, table), 200);
    ExpectRow(200, "E200", "200", "200.5");
    EXPECT_EQ(buf.furthest, Records(1, 200).size()) << "reading stops with the line end of the 200th record";
    EXPECT_EQ(Load(Records(1, 200)), 200);
    ExpectRow(200, "E200", "200", "200.5");
}

TEST_F(LoadDatTest, a_smaller_file_empties_symbol_and_weight_of_later_rows)
{
    ASSERT_EQ(Load(Records(1, 100)), 100);
    ASSERT_EQ(Load("A,x,1\r\nB,y,2\r\nC,z,3\r\n"), 3);
    ExpectRow(3, "C", "z", "3");
    for (int row = 4; row <= 200; ++row) {
        EXPECT_EQ(table(row, 1), "");
        EXPECT_EQ(table(row, 3), "");
    }
    // So a filled column 2 does not show that a row is in use; the returned count does.
    EXPECT_EQ(table(4, 2), "4") << "column 2 keeps what the earlier load left";
    EXPECT_EQ(table(100, 2), "100");
}

TEST_F(LoadDatTest, field_syntax_cases)
{
    // Fields fill records three at a time, whatever the line ends: in "H,1,1,X" followed by
    // "O,8,16" the second record is X, O, 8, and the 16 left over is dropped. Where a symbol is
    // due, an empty field or one that starts with a skip character is passed over, but only up to
    // the next comma or line end. So "; Symbol, number" loses its first half, and "number" becomes
    // the symbol of a record that goes on with H and 1.
    struct Row {
        std::string name, text;
        int count;
        std::vector<std::array<std::string, 3>> rows;
    } cases[] = {
        {"blank and comment lines only", "\r\n   \r\n; one\r\n' two\r\n:three\r\n", 0, {}},
        {"every skip character", "'a\r\n:a\r\n;a\r\n[a\r\n{a\r\n(a\r\n<a\r\n*a\r\n/a\r\n-a\r\n.a\r\nH,1,1\r\n", 1,
         {{"H", "1", "1"}}},
        {"full-width semicolon is no skip character", "\xEF\xBC\x9B" "x,1,2\r\n", 1, {{"\xEF\xBC\x9B" "x", "1", "2"}}},
        {"blank lines between and after", "\r\nH,1,1\r\n\r\n  \r\nO,8,16\r\n\r\n", 2, {{"H", "1", "1"}, {"O", "8", "16"}}},
        {"comma after the weight", "H,1,1,\r\nO,8,16\r\n", 2, {{"H", "1", "1"}, {"O", "8", "16"}}},
        {"record over two lines", "H\r\n1,1.008\r\n", 1, {{"H", "1", "1.008"}}},
        {"two records on one line", "H,1,1,O,8,16\r\n", 2, {{"H", "1", "1"}, {"O", "8", "16"}}},
        {"a fourth field shifts the records", "H,1,1,X\r\nO,8,16\r\n", 2, {{"H", "1", "1"}, {"X", "O", "8"}}},
        {"a comma in a comment line starts a record", "; Symbol, number\r\nH,1,1\r\n", 1, {{"number", "H", "1"}}},
        {"comment pieces after commas that are skips", "; a, ;b, -c\r\nH,1,1\r\n", 1, {{"H", "1", "1"}}},
        {"quoted fields", "\"He\",\"2\",\"4,0026\"\r\n\";x\",1,1\r\n", 1, {{"He", "2", "4,0026"}}},
        {"empty and non-numeric weights are stored", "A,1,\r\nB,2,heavy\r\n", 2, {{"A", "1", ""}, {"B", "2", "heavy"}}},
        {"same symbol twice", "H,1,1\r\nH,2,2\r\n", 2, {{"H", "1", "1"}, {"H", "2", "2"}}},
        {"zero-length file", "", 0, {}},
        {"file ends inside a record", "H,1,1\r\nO,8", 1, {{"H", "1", "1"}}},
        {"file ends after a symbol", "H,1,1\r\nO", 1, {{"H", "1", "1"}}},
        {"no final line end", "H,1,1.5", 1, {{"H", "1", "1.5"}}},
        {"LF and lone CR line ends", "H,1,1\nO,8,16\rN,7,14", 3, {{"H", "1", "1"}, {"O", "8", "16"}, {"N", "7", "14"}}},
        {"tabs and blanks around fields", "\tH ,\t1\t, 1.5  \r\n", 1, {{"H", "1", "1.5"}}},
        {"NUL bytes are ordinary characters", std::string("H\0,1,1\r\n", 8), 1, {{std::string("H\0", 2), "1", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ElementTable fresh;
        std::stringbuf buf(c.text);
        EXPECT_EQ(LoadDatFrom(buf, fresh), c.count);
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            int row = static_cast<int>(i) + 1;
            EXPECT_EQ(fresh(row, 1), c.rows[i][0]) << "row " << row;
            EXPECT_EQ(fresh(row, 2), c.rows[i][1]) << "row " << row;
            EXPECT_EQ(fresh(row, 3), c.rows[i][2]) << "row " << row;
        }
        // Catches a record cut short by the end of the file: after "H,1,1" and "O,8" the O must
        // not appear in row 2.
        EXPECT_EQ(fresh(c.count + 1, 1), "");
    }
}

TEST_F(LoadDatTest, names_that_are_not_normal_files_leave_the_table_untouched)
{
    // This row has to survive the failed loads below. The load also leaves data.dat in the folder,
    // which "d*" would match if it were taken as a pattern.
    ASSERT_EQ(Load("H,1,1\r\n"), 1);
    std::filesystem::create_directory(dir / "folder");
    // The content is a good record, so only the name can be the reason for refusing it.
    dir.Write(".hidden", "O,8,16\r\n");
    std::string unreadable = dir.Write("unreadable", "O,8,16\r\n");
    ::chmod(unreadable.c_str(), 0);
    std::vector<std::string> names = {dir / "missing", dir / "folder", dir / ".hidden", "", dir / "d*"};
    // Root can open a file whatever its mode bits say, so the case would prove nothing there.
    if (!zelk::test::RunningAsRoot())
        names.push_back(unreadable);
    for (const auto& name : names) {
        surface.lines = {"earlier message"};
        int clears = surface.clears;
        EXPECT_FALSE(LoadDat(name, table, surface).has_value()) << name;
        EXPECT_EQ(surface.clears, clears + 1) << "the surface is cleared in every case: " << name;
        ExpectRow(1, "H", "1", "1");
    }
}

TEST_F(LoadDatTest, shipped_file_has_all_118_elements)
{
    const Result<int> n = LoadDat(test::ShippedFile("MW.DAT"), table, surface);
    ASSERT_EQ(n, 118);
    ExpectRow(1, "H", "1", "1.0080");
    ExpectRow(6, "C", "6", "12.011");
    ExpectRow(8, "O", "8", "15.999");
    ExpectRow(61, "Pm", "61", "145");
    ExpectRow(118, "Og", "118", "294");
    // A missing, doubled or misplaced element breaks the match between row and number, and a
    // weight without a positive value fails with its symbol shown.
    for (int row = 1; row <= 118; ++row) {
        EXPECT_EQ(table(row, 2), std::to_string(row)) << "atomic-number order";
        EXPECT_GT(Val(table(row, 3)), 0.0) << table(row, 1);
    }
}

// Fields up to the bound load as before; one byte more in any field that is
// kept makes the whole file unusable, named with the line the field began
// on, and leaves the table as it was. Fields that are skipped are not kept
// and may be of any length.
TEST_F(LoadDatTest, a_field_beyond_the_bound_makes_the_file_unusable)
{
    const std::string full(kLongestDataField, 'W');
    const std::string over(kLongestDataField + 1, 'W');
    struct Case {
        std::string name, text;
        std::uint64_t line;  // 0: loads
    } cases[] = {
        {"symbol at the bound", full + ",1,1\r\n", 0},
        {"weight at the bound, quoted", "H,1,\"" + full + "\"\r\n", 0},
        {"trailing blanks do not count", "H,1," + full + std::string(100000, ' ') + "\r\n", 0},
        {"a comment line of any length", "; " + std::string(3 * kLongestDataField, 'c') + "\r\nH,1,1\r\n", 0},
        {"a skipped quoted field", "\"(" + over + "\"\r\nH,1,1\r\n", 0},
        {"after the 200th record nothing is read", Records(1, 200) + over, 0},
        {"symbol", "H,1,1\r\n" + over + ",1,1\r\n", 2},
        {"second field", "H,1,1\r\n\r\nO," + over + ",16\r\n", 3},
        {"weight, quoted", "H,1,1\r\nO,8,\"" + over + "\"\r\n", 2},
        {"blanks inside count", "H,1,1\r\nO,8," + full.substr(1) + " x\r\n", 2},
        {"line ends of every kind before it", "a\r\nb\nc\rd\n\r" + over, 6},
        {"line ends inside quotes count", "\"x\r\ny\ny\",1,1\r\n" + over, 4},
        {"the line the field begins on", "H,1,1\r\n\"" + over + "\r\n\r\n\",1,1\r\n", 2},
        {"a record over two lines", "O,\r\n8,\r\n" + over, 3},
        {"a NUL file", std::string(3 * kLongestDataField, '\0'), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementTable loaded;
        std::stringbuf three(Records(1, 3));
        // Three rows loaded beforehand let an untouched table be told from one that was emptied.
        ASSERT_EQ(LoadDatFrom(three, loaded), 3);
        const ElementTable before = loaded;
        std::stringbuf buf(c.text);
        const Result<int> n = LoadDatFrom(buf, loaded);
        if (c.line == 0) {
            EXPECT_TRUE(n.has_value()) << n.error().message;
            continue;
        }
        ASSERT_FALSE(n.has_value());
        EXPECT_EQ(n.error().code, EFBIG);
        EXPECT_EQ(n.error().message, "the field on line " + std::to_string(c.line) + " is longer than 4096 bytes");
        for (int row = 0; row <= kMaxElements; ++row) {
            for (int col = 0; col < kElemColumns; ++col)
                ASSERT_EQ(loaded(row, col), before(row, col)) << row << "," << col;
        }
    }

    // The field's values are those of a file without the bound.
    const std::string inner = full.substr(4) + "\t \tW";
    // inner is 4092 bytes of W and four more (tab, blank, tab, W), which is exactly the bound. The
    // blanks and tabs around the second record's fields must neither count nor be stored.
    std::stringbuf fits("H,1,\"" + full + "\"\r\n" + full + " ,  2 \t, " + inner + "\t\r\n");
    ElementTable table2;
    ASSERT_EQ(LoadDatFrom(fits, table2), 2);
    EXPECT_EQ(table2(1, 3), full);
    EXPECT_EQ(table2(2, 1), full);
    EXPECT_EQ(table2(2, 2), "2");
    EXPECT_EQ(table2(2, 3), inner);  // blanks and tabs inside kept as they are
}

// Reading stops inside the field that is too long: the rest of a huge file
// is never read.
TEST_F(LoadDatTest, reading_stops_at_the_first_byte_beyond_the_bound)
{
    WatchedBuf buf("H,1,1\r\n" + std::string(10 * kLongestDataField, 'W') + ",1,1\r\n");
    ElementTable fresh;
    EXPECT_FALSE(LoadDatFrom(buf, fresh).has_value());
    // 7 bytes for the first record, 4096 for the longest field and the one byte that proves it too
    // long: 4104 at most.
    EXPECT_LE(buf.furthest, 7 + kLongestDataField + 1);
}

// LoadDat names the file and the line, as the window's start and zelk-cli
// show it, and leaves the table as it was.
TEST_F(LoadDatTest, the_message_names_the_file_and_the_line)
{
    ASSERT_EQ(Load("H,1,1\r\n"), 1);
    const std::string name = dir.Write("big.dat", "; notes\r\nO,8,16\r\n" + std::string(kLongestDataField + 1, 'x'));
    surface.lines = {"earlier message"};
    const int clears = surface.clears;
    const Result<int> n = LoadDat(name, table, surface);
    ASSERT_FALSE(n.has_value());
    EXPECT_EQ(n.error().message,
              "cannot use the element data file \"" + name + "\": the field on line 3 is longer than 4096 bytes");
    EXPECT_EQ(surface.clears, clears + 1);
    ExpectRow(1, "H", "1", "1");
    // O was read in full before the failure, yet it must not reach row 2.
    EXPECT_EQ(table(2, 1), "");
}

// A file of 2 GB costs no more memory than its table: a sparse file of NULs
// (a symbol that never ends) and one that is a single comment line both load
// in a process that may not take 256 MB.
TEST_F(LoadDatTest, a_huge_file_costs_only_the_memory_of_its_table)
{
#if defined(ZELK_TEST_ASAN) || defined(ZELK_TEST_TSAN)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
#else
    const std::string nuls = dir / "nuls.dat";
    const std::string comment = dir.Write("comment.dat", "'");
    for (const std::string& name : {nuls, comment}) {
        // Opening for append creates nuls.dat, which is not there yet, and keeps the quote already
        // in comment.dat. truncate needs an existing file.
        std::ofstream(name, std::ios::app).close();
        // The added part reads back as NUL bytes without having been written. The shift is done in
        // off_t because 2147483648 is one more than a 32-bit int holds.
        ASSERT_EQ(::truncate(name.c_str(), off_t{2} << 30), 0);
    }
    // The limit is set in a child, because it would otherwise hold for the rest of this test
    // program.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{256U << 20, 256U << 20};
        ::setrlimit(RLIMIT_AS, &limit);
        RecordingSurface quiet;
        ElementTable t;
        const Result<int> a = LoadDat(nuls, t, quiet);
        const Result<int> b = LoadDat(comment, t, quiet);
        // The NUL file is one symbol beyond the bound and gives EFBIG; the comment file is one
        // skipped field and loads with no records. The child answers by its exit status, since a
        // failed check would be recorded only in its own copy of the test state.
        const bool right = !a.has_value() && a.error().code == EFBIG && b == 0;
        ::_exit(right ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An allocation failure that nobody catches ends the child by a signal, which is told apart
    // here from a wrong result.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}
