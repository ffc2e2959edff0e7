/*
 * Drives FieldReader over in-memory stream buffers and checks the fields it hands out one call at
 * a time. Read returns a field without telling whether a comma or a line end closed it, while
 * ReadRecordStart passes over a whole record when its first field starts with one of the given
 * characters. Position, line number and the too-long state live in the reader, so the calls in
 * each test depend on those before them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/field_reader.h"

using zelk::FieldReader;

namespace {
std::vector<std::string> Fields(const std::string& text)
{
    std::stringbuf buf(text);
    FieldReader reader(buf);
    std::vector<std::string> out;
    // One string serves every Read, so an empty field has to clear the previous text; otherwise
    // "a,,b" would come out as a, a, b.
    std::string f;
    while (reader.Read(f))
        out.push_back(f);
    return out;
}
using V = std::vector<std::string>;
}  // namespace

TEST(FieldReader, splits_at_commas_and_line_ends)
{
    // A line end closes a field just as a comma does, so "a,\r\nb" gives the same three fields as
    // "a,,b".
    struct Row {
        std::string text;
        V fields;
    } rows[] = {
        {"H,1,1.0080\r\n", {"H", "1", "1.0080"}},
        {"H,1,1.0080", {"H", "1", "1.0080"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"\r\n", {""}},
        {"   \r\n", {""}},
        {"a,,b", {"a", "", "b"}},
        {"a,\r\nb", {"a", "", "b"}},
        {"a,", {"a"}},  // nothing is left after the comma to read
        {"  x  ,\t y\t\r\n", {"x", "y"}},
        {"\"a,b\",c", {"a,b", "c"}},
        {"  \"a,b\" junk ,c", {"a,b", "c"}},
        {"\"two\r\nlines\",x", {"two\r\nlines", "x"}},
        {"\"open, never closed\r\nH,1,1", {"open, never closed\r\nH,1,1"}},
        {"\"\",x", {"", "x"}},
        {std::string("a\0b,c", 5), {std::string("a\0b", 3), "c"}},
        {"", {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Fields(r.text), r.fields) << "text \"" << r.text << "\"";
}

TEST(FieldReader, record_start_is_skipped_without_storing)
{
    std::stringbuf buf("; a long comment\r\n'x\r\n\"(quoted\"\r\n\"He\",2\r\n");
    FieldReader reader(buf);
    std::string f;
    // Starts as true so that the first false can only come from the call.
    bool begins = true;
    ASSERT_TRUE(reader.ReadRecordStart(f, "':;[{(<*/-.", begins));
    EXPECT_FALSE(begins);
    EXPECT_TRUE(f.empty());
    ASSERT_TRUE(reader.ReadRecordStart(f, "':;[{(<*/-.", begins));
    EXPECT_FALSE(begins);
    ASSERT_TRUE(reader.ReadRecordStart(f, "':;[{(<*/-.", begins));
    EXPECT_FALSE(begins) << "the quotes are removed before the test";
    ASSERT_TRUE(reader.ReadRecordStart(f, "':;[{(<*/-.", begins));
    EXPECT_TRUE(begins);
    EXPECT_EQ(f, "He");
    ASSERT_TRUE(reader.Read(f));
    EXPECT_EQ(f, "2");
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.ReadRecordStart(f, "':;[{(<*/-.", begins));
}

// A field to keep stops at the bound: the reader tells TooLong and reads
// nothing more; the line of each field counts CR LF, CR and LF once each,
// inside quotes too.
TEST(FieldReader, a_field_beyond_the_bound_stops_the_reading)
{
    // With a bound of 4, blanks around a field and its quotes do not count, but line ends inside
    // quotes do: CR LF, b and LF fill it exactly.
    std::stringbuf buf("abc,abcd ,  \"abcd\"\r\n\"\r\nb\n\",\r\nabcde,x");
    FieldReader reader(buf, 4);
    std::string f;
    struct Step {
        std::string field;
        std::uint64_t line;
    } steps[] = {{"abc", 1}, {"abcd", 1}, {"abcd", 1}, {"\r\nb\n", 2}, {"", 4}};
    for (const Step& s : steps) {
        ASSERT_TRUE(reader.Read(f));
        EXPECT_EQ(f, s.field);
        EXPECT_EQ(reader.FieldLine(), s.line);
    }
    EXPECT_FALSE(reader.TooLong());
    EXPECT_FALSE(reader.Read(f));
    EXPECT_TRUE(f.empty());
    EXPECT_TRUE(reader.TooLong());
    EXPECT_EQ(reader.FieldLine(), 5U);
    // The reader reports its end although ",x" is still in the buffer.
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.Read(f));
    EXPECT_EQ(buf.sgetc(), ',');  // the byte after the fifth, nothing further taken

    // A field that is skipped is never kept, whatever its length.
    std::stringbuf skipped("; " + std::string(100, 'x') + "\r\nH");
    FieldReader skipper(skipped, 4);
    bool begins = true;
    ASSERT_TRUE(skipper.ReadRecordStart(f, ";", begins));
    EXPECT_FALSE(begins);
    ASSERT_TRUE(skipper.ReadRecordStart(f, ";", begins));
    EXPECT_TRUE(begins);
    EXPECT_EQ(f, "H");
    EXPECT_EQ(skipper.FieldLine(), 2U);
    EXPECT_FALSE(skipper.TooLong());
}
