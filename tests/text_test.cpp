#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "runtime/text.h"

using namespace zelk;

TEST(Val, reads_the_number_at_the_front)
{
    struct Row {
        std::string text;
        double value;
    } rows[] = {
        {"12", 12},          {"1.5", 1.5},        {".", 0},            {"12.", 12},
        {"1.2.3", 1.2},      {"", 0},             {"abc", 0},          {"H2", 0},
        {"  7", 7},          {"1 2", 12},         {"1\t2\n3", 123},    {"- 5", -5},
        {"+4", 4},           {"-.5", -0.5},       {"2H2O", 2},         {"3 x", 3},
        {"1.5e3", 1500},     {"1.5E+3", 1500},    {"2e-1", 0.2},       {"2e", 2},
        {"2e+", 2},          {"2 e 1", 20},       {"2Eu", 2},          {"&H10", 0},
        {"0x10", 0},         {"1,5", 1},          {"1.0080", 1.008},   {"--1", 0},
        {"\r5", 0},          {"007", 7},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Val(r.text), r.value) << "text \"" << r.text << "\"";
}

TEST(Val, out_of_range_gives_infinity_or_zero)
{
    EXPECT_EQ(Val("1e400"), HUGE_VAL);
    EXPECT_EQ(Val("-1e400"), -HUGE_VAL);
    EXPECT_EQ(Val("1" + std::string(400, '0')), HUGE_VAL);
    EXPECT_EQ(Val("1e-400"), 0.0);
    EXPECT_EQ(Val("0." + std::string(400, '0') + "1"), 0.0);
    EXPECT_EQ(Val("1e99999999999999999999999"), HUGE_VAL);
    EXPECT_EQ(Val("0.00001e400"), HUGE_VAL);
}

TEST(Str, sign_position_and_shortest_digits)
{
    struct Row {
        float value;
        std::string text;
    } rows[] = {
        {0.0F, " 0"},           {-0.0F, " 0"},          {0.5F, " 0.5"},         {-2.5F, "-2.5"},
        {18.015F, " 18.015"},   {249.677F, " 249.677"}, {1.0F / 3.0F, " 0.33333334"},
        {100.0F, " 100"},       {1e-5F, " 0.00001"},    {1.5e-6F, " 1.5E-06"},  {1e14F, " 100000000000000"},
        {1e15F, " 1E+15"},      {FLT_MAX, " 3.4028235E+38"}, {-1.5e20F, "-1.5E+20"},
        {16777216.0F, " 16777216"}, {0.1F, " 0.1"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Str(r.value), r.text);
}

TEST(Str, reads_back_as_the_same_single_precision_value)
{
    std::mt19937 rng(20261222);
    for (int i = 0; i < 200000; ++i) {
        std::uint32_t bits = rng();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isfinite(f))
            continue;
        std::string text = Str(f);
        ASSERT_EQ(static_cast<float>(Val(text)), f) << text;
        ASSERT_EQ(text.front() == '-', f < 0) << text;
    }
}

TEST(TextHelpers, lower_case_and_trim)
{
    EXPECT_EQ(LCase("HeLp Me é"), "help me é");
    EXPECT_EQ(Trim("  a b  "), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim("\tx "), "\tx") << "only blanks are trimmed";
}
