/*
 * Checks the routines that split formula text into tokens, plus the hinted search over sorted
 * positions. Most tests walk a table of inputs and expected results, while the random ones compare
 * against a simpler computation of the same answer. Moji and Suji take a string_view by reference
 * and move its start past what they read, so their tests check both the returned value and the
 * text left over. Each view points into a string that must outlive it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "formula/seek.h"
#include "formula/tokens.h"
#include "runtime/text.h"

using namespace zelk;

// Only the first character decides: "(H" is an opening bracket and "H(" an upper-case letter.
// Empty text has no first character and falls into ClsOther.
TEST(Judge, classes_of_first_character)
{
    struct Row {
        std::string text;
        int cls;
    } rows[] = {
        {"", ClsOther},   {" ", ClsOther},   {"\t", ClsOther},  {"@", ClsOther},  {"[", ClsOther},
        {"_", ClsOther},  {"}", ClsOther},   {"\xC3\xA9", ClsOther}, {"\x80", ClsOther},
        {"+", ClsPlus},   {"0", ClsNum},     {"9", ClsNum},     {".", ClsNum},    {"(", ClsOpen},
        {")", ClsClose},  {"A", ClsUpper},   {"Z", ClsUpper},   {"`", ClsLower},  {"a", ClsLower},
        {"z", ClsLower},  {"{", ClsLower},   {"*", ClsMul},     {"/", ClsDiv},    {"-", ClsSub},
        {"(H", ClsOpen},  {"H(", ClsUpper},
    };
    for (const auto& r : rows)
        EXPECT_EQ(judge(r.text), r.cls) << "text \"" << r.text << "\"";
}

// The run after the first character follows the ClsLower class, not the alphabet, so "H{2" yields
// "H{". A byte outside that class, such as the first one of "é", ends the symbol.
TEST(Moji, reads_first_character_and_following_lowercase_run)
{
    struct Row {
        std::string text, symbol, rest;
    } rows[] = {
        {"H", "H", ""},        {"Cl", "Cl", ""},      {"Cl2", "Cl", "2"},     {"NaCl", "Na", "Cl"},
        {"H{2", "H{", "2"},    {"Uuo", "Uuo", ""},    {"Hx2", "Hx", "2"},     {"H`", "H`", ""},
        {"Ca(OH)2", "Ca", "(OH)2"}, {"Hé", "H", "é"},
    };
    for (const auto& r : rows) {
        std::string_view text = r.text;
        EXPECT_EQ(Moji(text), r.symbol) << r.text;
        EXPECT_EQ(text, r.rest) << r.text;
    }
}

// Text without a leading digit or point gives 0 and stays untouched, even "/2". A slash with no
// denominator after it is still consumed: "3/H" gives 3 and leaves "H". Only one slash is taken,
// so "1/2/3" stops before "/3". In "1.2.3H" the whole run is eaten, though its value ends at the
// second point.
TEST(Suji, reads_counts_and_fractions_off_the_front)
{
    struct Row {
        std::string text;
        double count;
        std::string rest;
    } rows[] = {
        {"2O", 2, "O"},       {"12", 12, ""},        {"O", 0, "O"},         {"", 0, ""},
        {"1/2H", 0.5, "H"},   {"3/2", 1.5, ""},      {"1.5/3O", 0.5, "O"},  {"3/", 3, ""},
        {"3/H", 3, "H"},      {"/2", 0, "/2"},       {"1/2/3", 0.5, "/3"},  {"0", 0, ""},
        {".", 0, ""},         {"1.2.3H", 1.2, "H"},  {"2*3", 2, "*3"},      {"2 H", 2, " H"},
        {" 2H", 0, " 2H"},    {"0/5", 0, ""},        {"1/3", 1.0 / 3.0, ""}, {"2.", 2, ""},
    };
    for (const auto& r : rows) {
        std::string_view text = r.text;
        std::optional<double> n = Suji(text);
        ASSERT_TRUE(n.has_value()) << r.text;
        EXPECT_EQ(*n, r.count) << r.text;
        EXPECT_EQ(text, r.rest) << r.text;
    }
}

// A lone point counts as a denominator of value 0, so "3/." has no result, whereas "3/" has no
// denominator and gives 3.
TEST(Suji, zero_denominator_has_no_quotient_and_consumes_the_fraction)
{
    struct Row {
        std::string text, rest;
    } rows[] = {
        {"1/0", ""}, {"0/0", ""}, {"3/.", ""}, {"1/00H", "H"}, {"2/0.0+", "+"},
    };
    for (const auto& r : rows) {
        std::string_view text = r.text;
        EXPECT_FALSE(Suji(text).has_value()) << r.text;
        EXPECT_EQ(text, r.rest) << r.text;
    }
}

// Overflow is not reported like a zero denominator: the optional holds infinity and all 401 digits
// are consumed.
TEST(Suji, count_beyond_double_range_is_infinite)
{
    std::string t = "1" + std::string(400, '0') + "H";
    std::string_view text = t;
    std::optional<double> n = Suji(text);
    ASSERT_TRUE(n.has_value());
    EXPECT_TRUE(std::isinf(*n));
    EXPECT_EQ(text, "H");
}

TEST(ClassOf, every_byte_has_the_class_of_its_range)
{
    // The ranges do not overlap, so their order is irrelevant. 96 to 123 takes in the backtick and
    // the opening brace beside a to z.
    struct Range {
        int first, last, cls;
    } ranges[] = {
        {'+', '+', ClsPlus},  {'0', '9', ClsNum},   {'.', '.', ClsNum},   {'(', '(', ClsOpen}, {')', ')', ClsClose},
        {'A', 'Z', ClsUpper}, {96, 123, ClsLower},  {'*', '*', ClsMul},   {'/', '/', ClsDiv},  {'-', '-', ClsSub},
    };
    for (int c = 0; c < 256; ++c) {
        int want = ClsOther;
        for (const auto& r : ranges) {
            if (c >= r.first && c <= r.last)
                want = r.cls;
        }
        EXPECT_EQ(ClassOf(static_cast<unsigned char>(c)), want) << "byte " << c;
    }
}

// Seek from any hint against a plain binary search.
TEST(Seek, finds_the_first_position_not_less_than_x_from_any_hint)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(31337);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::size_t> v;
        std::size_t at = rng() % 3;
        const std::size_t n = rng() % 70;
        for (std::size_t i = 0; i < n; ++i) {
            // Steps of at least 1 keep the positions strictly ascending; n may be 0, which covers
            // the empty vector.
            v.push_back(at);
            at += 1 + rng() % 4;
        }
        std::size_t hint = rng() % (n + 3);  // also beyond the end
        // Seek stores its answer in hint, so each query starts from the previous result and may
        // have to move either way.
        for (int q = 0; q < 40; ++q) {
            const std::size_t x = rng() % (at + 3);
            const auto want = static_cast<std::size_t>(std::lower_bound(v.begin(), v.end(), x) - v.begin());
            ASSERT_EQ(Seek(v, x, hint), want) << "x " << x << " in " << n << " positions";
            ASSERT_EQ(hint, want);
        }
    }
    std::vector<std::size_t> v = {2, 4, 6, 9};
    std::size_t hint = 0;
    EXPECT_EQ(Seek(v, 5, hint), 2U);
    EXPECT_EQ(Seek(v, 9, hint), 3U);
    // Nothing reaches 10, so the answer is the size, 4; the next call must come back from there to
    // 0.
    EXPECT_EQ(Seek(v, 10, hint), 4U);
    EXPECT_EQ(Seek(v, 0, hint), 0U);
}

// The count is the numeric value of the digits and points read, as Val
// gives it, bit for bit; a fraction is numerator over denominator.
TEST(Suji, count_is_the_value_of_the_runs_it_reads)
{
    std::mt19937 rng(1234);
    for (int i = 0; i < 300000; ++i) {
        std::string text;
        const std::size_t n = 1 + rng() % 22;
        // Two of the 22 table entries are a point and a slash, the rest digits, so long runs and
        // repeated separators both occur.
        for (std::size_t k = 0; k < n; ++k)
            text += "0123456789.0123456789/"[rng() % 22];
        if (rng() % 2 != 0)
            text += "H2";
        std::string_view rest = text;
        const std::optional<double> count = Suji(rest);
        // What Suji removed from the front is recovered from the difference in length.
        const std::string_view eaten = std::string_view(text).substr(0, text.size() - rest.size());
        const std::size_t slash = eaten.find('/');
        double want = Val(eaten.substr(0, slash));
        // With a trailing slash, as in "3/", the numerator stands alone.
        if (slash != std::string_view::npos && slash + 1 < eaten.size()) {
            const double d = Val(eaten.substr(slash + 1));
            if (d == 0.0) {
                ASSERT_FALSE(count.has_value()) << text;
                continue;
            }
            want /= d;
        }
        ASSERT_TRUE(count.has_value()) << text;
        // Comparing bits also tells 0.0 from -0.0, which == would not.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*count), std::bit_cast<std::uint64_t>(want)) << text;
    }
}
