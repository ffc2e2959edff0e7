#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "formula/tokens.h"

using namespace zelk;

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

TEST(Suji, count_beyond_double_range_is_infinite)
{
    std::string t = "1" + std::string(400, '0') + "H";
    std::string_view text = t;
    std::optional<double> n = Suji(text);
    ASSERT_TRUE(n.has_value());
    EXPECT_TRUE(std::isinf(*n));
    EXPECT_EQ(text, "H");
}
