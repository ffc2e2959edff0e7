/*
 * Checks how element records are read into the table, both from a stream buffer with LoadDatFrom
 * and from a named file with LoadDat. The fixture gives each test its own folder, table and
 * recording surface, and loads within one test go into the same table, which shows what a later
 * load leaves of an earlier one. The cases cover the limit of 200 records, the field syntax, names
 * that must be refused and the shipped element file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "elements/loaddat.h"
#include "runtime/text.h"
#include "tests/support/recording_surface.h"
#include "tests/support/shipped_files.h"
#include "tests/support/temp_dir.h"

using namespace zelk;
using zelk::test::RecordingSurface;
using zelk::test::TempDir;

namespace {

// Makes records whose symbol, number and weight all follow from the record number, so a row that
// lands in the wrong place shows: record 7 is "E7,7,7.5".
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
    // No get area is ever set up, so each character passes through these two overrides. This one
    // only peeks and leaves furthest alone.
    int_type underflow() override { return pos_ < text_.size() ? traits_type::to_int_type(text_[pos_]) : traits_type::eof(); }
    int_type uflow() override
    {
        if (pos_ >= text_.size())
            return traits_type::eof();
        // Counts consumed characters, not peeked ones, so a reader may look at the next character
        // without moving the mark.
        furthest = std::max(furthest, pos_ + 1);
        return traits_type::to_int_type(text_[pos_++]);
    }

private:
    std::string text_;
    std::size_t pos_ = 0;
};

class LoadDatTest : public ::testing::Test {
protected:
    // Writes the same file name each time but keeps the table, so a second call acts as a reload
    // over the rows of the first.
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
    // The row after the last record must still be empty.
    ExpectRow(3, "", "", "");
    EXPECT_EQ(surface.clears, 1);
}

TEST_F(LoadDatTest, reads_only_the_first_200_records)
{
    // Fifty records too many and an open quote follow the limit; a reader that went on past record
    // 200 would move furthest beyond the expected size.
    std::string text = Records(1, 250) + "\"never closed";
    WatchedBuf buf(text);
    EXPECT_EQ(LoadDatFrom(buf, table), 200);
    ExpectRow(200, "E200", "200", "200.5");
    EXPECT_EQ(buf.furthest, Records(1, 200).size()) << "reading stops with the line end of the 200th record";
    // A file of exactly 200 records loads completely, so the limit itself is still allowed.
    EXPECT_EQ(Load(Records(1, 200)), 200);
    ExpectRow(200, "E200", "200", "200.5");
}

TEST_F(LoadDatTest, a_smaller_file_empties_symbol_and_weight_of_later_rows)
{
    ASSERT_EQ(Load(Records(1, 100)), 100);
    ASSERT_EQ(Load("A,x,1\r\nB,y,2\r\nC,z,3\r\n"), 3);
    ExpectRow(3, "C", "z", "3");
    // Rows 4 to 100 held records before and the later ones never did; symbol and weight must be
    // empty in both ranges.
    for (int row = 4; row <= 200; ++row) {
        EXPECT_EQ(table(row, 1), "");
        EXPECT_EQ(table(row, 3), "");
    }
    EXPECT_EQ(table(4, 2), "4") << "column 2 keeps what the earlier load left";
    EXPECT_EQ(table(100, 2), "100");
}

TEST_F(LoadDatTest, field_syntax_cases)
{
    struct Row {
        std::string name, text;
        int count;
        // The expected rows from row 1 on, as symbol, number and weight. Fields are taken three at
        // a time and a line end separates them like a comma: "H,1,1,X" followed by "O,8,16" gives
        // H,1,1 and X,O,8, and the lone 16 makes no record. Quotes protect a comma inside a field,
        // but a quoted field that begins with a skip character is still skipped.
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
        // A new table for each case, so rows of an earlier case cannot satisfy or upset the
        // checks.
        ElementTable fresh;
        std::stringbuf buf(c.text);
        EXPECT_EQ(LoadDatFrom(buf, fresh), c.count);
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            int row = static_cast<int>(i) + 1;
            EXPECT_EQ(fresh(row, 1), c.rows[i][0]) << "row " << row;
            EXPECT_EQ(fresh(row, 2), c.rows[i][1]) << "row " << row;
            EXPECT_EQ(fresh(row, 3), c.rows[i][2]) << "row " << row;
        }
        // A record cut off by the end of the file must not leave its symbol in the next row.
        EXPECT_EQ(fresh(c.count + 1, 1), "");
    }
}

TEST_F(LoadDatTest, names_that_are_not_normal_files_leave_the_table_untouched)
{
    ASSERT_EQ(Load("H,1,1\r\n"), 1);
    std::filesystem::create_directory(dir / "folder");
    // This file and the unreadable one hold a valid record for O, so loading either by mistake
    // would replace H in row 1.
    dir.Write(".hidden", "O,8,16\r\n");
    std::string unreadable = dir.Write("unreadable", "O,8,16\r\n");
    ::chmod(unreadable.c_str(), 0);
    // The pattern "d*" would match the data.dat written above if it were expanded; it has to be
    // taken as a plain name.
    std::vector<std::string> names = {dir / "missing", dir / "folder", dir / ".hidden", "", dir / "d*"};
    // Root can read a file whatever its mode bits say, so this name would load there and the case
    // is left out.
    if (!zelk::test::RunningAsRoot())
        names.push_back(unreadable);
    for (const auto& name : names) {
        surface.lines = {"earlier message"};
        // Taken anew for each name, because the clears add up over the loop.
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
    // The table keeps the text as written, so the final zero of "1.0080" counts in the comparison.
    ExpectRow(1, "H", "1", "1.0080");
    ExpectRow(6, "C", "6", "12.011");
    ExpectRow(8, "O", "8", "15.999");
    ExpectRow(61, "Pm", "61", "145");
    ExpectRow(118, "Og", "118", "294");
    for (int row = 1; row <= 118; ++row) {
        EXPECT_EQ(table(row, 2), std::to_string(row)) << "atomic-number order";
        // Val turns the stored text into a number, so an empty or non-numeric weight is caught
        // here; the symbol is printed to name the row.
        EXPECT_GT(Val(table(row, 3)), 0.0) << table(row, 1);
    }
}
