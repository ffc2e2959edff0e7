#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "runtime/text.h"

using namespace zelk;

namespace {

// The earlier Val and Str, kept verbatim as the reference the current ones
// must agree with bit for bit and byte for byte: Val built the number in a
// std::string, Str rebuilt the digits of to_chars through strings.
bool Ignored(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// from_chars leaves the value alone when it is out of range; decide from the
// decimal magnitude of the text whether it overflowed or underflowed.
double OutOfRange(std::string_view number)
{
    bool negative = !number.empty() && number.front() == '-';
    long long magnitude = 0;  // position of the first significant digit, relative to the point
    bool seenPoint = false;
    bool seenSignificant = false;
    std::size_t i = negative ? 1 : 0;
    for (; i < number.size() && number[i] != 'e'; ++i) {
        char c = number[i];
        if (c == '.') {
            seenPoint = true;
        } else if (!seenSignificant && c == '0') {
            if (seenPoint)
                --magnitude;
        } else if (!seenSignificant) {
            seenSignificant = true;
            if (!seenPoint)
                magnitude = 1;
        } else if (!seenPoint) {
            ++magnitude;
        }
    }
    if (i < number.size()) {
        // The exponent may be far beyond long long: saturate.
        std::string_view e = number.substr(i + 1);
        bool eneg = !e.empty() && e.front() == '-';
        long long ev = 0;
        for (char c : e) {
            if (Digit(c))
                ev = ev > 1'000'000'000'000LL ? ev : ev * 10 + (c - '0');
        }
        magnitude += eneg ? -ev : ev;
    }
    double result = magnitude > 0 ? HUGE_VAL : 0.0;
    return negative ? -result : result;
}

double OldVal(std::string_view text)
{
    std::string number;  // the number with the ignored characters taken out
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto peek = [&]() -> char {
        while (i < n && Ignored(text[i]))
            ++i;
        return i < n ? text[i] : '\0';
    };

    char c = peek();
    if (c == '+' || c == '-') {
        if (c == '-')
            number.push_back('-');
        ++i;
    }
    bool anyDigit = false;
    while (Digit(peek())) {
        number.push_back(text[i++]);
        anyDigit = true;
    }
    if (peek() == '.') {
        ++i;
        number.push_back('.');
        while (Digit(peek())) {
            number.push_back(text[i++]);
            anyDigit = true;
        }
    }
    if (!anyDigit)
        return 0.0;

    c = peek();
    if (c == 'e' || c == 'E') {
        std::size_t mark = i++;
        std::string exponent = "e";
        char s = peek();
        if (s == '+' || s == '-') {
            if (s == '-')
                exponent.push_back('-');
            ++i;
        }
        bool expDigit = false;
        while (Digit(peek())) {
            exponent.push_back(text[i++]);
            expDigit = true;
        }
        if (expDigit)
            number += exponent;
        else
            i = mark;
    }

    double value = 0.0;
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range)
        return OutOfRange(number);
    return value;
}

std::string OldStr(float value)
{
    std::string out(1, value < 0 ? '-' : ' ');
    float magnitude = std::fabs(value);
    if (!std::isfinite(magnitude)) {
        out += std::isnan(magnitude) ? "NaN" : "Infinity";
        return out;
    }
    char buf[48];
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));  // d[.ddd]e±XX
    std::size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos)) {
        if (c != '.')
            digits.push_back(c);
    }
    int exponent = std::atoi(std::string(sci.substr(ePos + 1)).c_str());

    if (magnitude == 0.0F || (exponent >= -5 && exponent < 15)) {
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else {
            auto intDigits = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= intDigits) {
                out += digits;
                out.append(intDigits - digits.size(), '0');
            } else {
                out += digits.substr(0, intDigits);
                out += '.';
                out += digits.substr(intDigits);
            }
        }
        return out;
    }
    out += digits.substr(0, 1);
    if (digits.size() > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += exponent < 0 ? "E-" : "E+";
    int ae = exponent < 0 ? -exponent : exponent;
    if (ae < 10)
        out += '0';
    out += std::to_string(ae);
    return out;
}


float FloatFromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

}  // namespace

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

// Texts as Val meets them: counts, weights of data files, operands with
// blanks, signs and exponents, runs of digits longer than any buffer.
TEST(Val, agrees_bit_for_bit_with_the_earlier_implementation)
{
    std::mt19937 rng(777);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const std::string alphabet = "0123456789.  \t\n+-eE5x";
    std::vector<std::string> texts = {"", "-", "+", ".", "-.", "e5", "1e", "1e-", "1e+5", "1E-5", "-0", "+0",
                                      "0.", "-0.0e-0", "1 e 5", "1e 5", "1 .5", "- - 1", "999999999999999",
                                      "9999999999999999", "-999999999999999", "9007199254740993",
                                      "1e308", "1.8e308", "2e-308", "4e-324", "2e-324", "1e-400", "1e400"};
    for (std::size_t len : {std::size_t{100}, std::size_t{127}, std::size_t{128}, std::size_t{129}, std::size_t{5000}}) {
        texts.emplace_back(len, '7');
        texts.push_back(" " + std::string(len, '3') + " 1");           // blanks inside, long run
        texts.push_back("0." + std::string(len, '0') + "1 2e" + std::to_string(len));
        texts.push_back(std::string(len / 2, '1') + "." + std::string(len / 2, '9') + "e-300");
    }
    for (int i = 0; i < 300000; ++i) {
        std::string t;
        switch (pick(4)) {
        case 0: {  // anything from the alphabet
            std::size_t n = pick(20);
            for (std::size_t k = 0; k < n; ++k)
                t += alphabet[pick(alphabet.size())];
            break;
        }
        case 1: {  // a count as Suji reads it: digits and points
            std::size_t n = 1 + pick(24);
            for (std::size_t k = 0; k < n; ++k)
                t += "0123456789."[pick(11)];
            break;
        }
        case 2: {  // a well formed number with exponent, sometimes with gaps
            char buf[64];
            double d = std::ldexp(static_cast<double>(rng()), static_cast<int>(pick(2100)) - 1100);
            auto res = std::to_chars(buf, buf + sizeof buf, d, pick(2) != 0 ? std::chars_format::scientific
                                                                             : std::chars_format::general);
            t.assign(buf, res.ptr);
            if (pick(3) == 0)
                t.insert(pick(t.size() + 1), 1, " \t\n"[pick(3)]);
            if (pick(3) == 0)
                t.insert(0, pick(2) != 0 ? "-" : "+");
            break;
        }
        default: {  // integers around the exact range, with a tail
            std::size_t n = 1 + pick(19);
            for (std::size_t k = 0; k < n; ++k)
                t += static_cast<char>('0' + pick(10));
            if (pick(2) != 0)
                t += "H2O";
            break;
        }
        }
        texts.push_back(std::move(t));
    }
    for (const std::string& t : texts) {
        const double want = OldVal(t), got = Val(t);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want)) << "text \"" << t << "\"";
    }
}

// Without blanks, Val is from_chars on the number at the front.
TEST(Val, equals_from_chars_on_random_doubles)
{
    std::mt19937_64 rng(99);
    for (int i = 0; i < 300000; ++i) {
        double d = std::bit_cast<double>(rng());
        if (!std::isfinite(d))
            continue;
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, d, i % 2 == 0 ? std::chars_format::fixed : std::chars_format::scientific,
                                 static_cast<int>(rng() % 20));
        if (res.ec != std::errc())
            continue;
        std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
        double want = 0;
        auto back = std::from_chars(text.data(), text.data() + text.size(), want);
        if (back.ec != std::errc())
            continue;  // beyond range: the out-of-range rules above decide
        ASSERT_EQ(std::bit_cast<std::uint64_t>(Val(text)), std::bit_cast<std::uint64_t>(want)) << text;
    }
}

// Every float boundary, a sweep across all bit patterns and millions of
// random ones: the text is byte for byte the earlier one.
TEST(Str, agrees_byte_for_byte_with_the_earlier_implementation)
{
    std::vector<float> values = {0.0F, -0.0F, FLT_MIN, -FLT_MIN, FLT_TRUE_MIN, -FLT_TRUE_MIN, FLT_MAX, -FLT_MAX,
                                 HUGE_VALF, -HUGE_VALF, std::nanf(""), -std::nanf(""), 1e-5F, 1e15F, 1e14F};
    for (int e = -46; e <= 39; ++e) {
        // Around each power of ten, where the notation and the digit count change.
        float f = std::strtof(("1e" + std::to_string(e)).c_str(), nullptr);
        for (int k = 0; k < 8; ++k) {
            values.push_back(f);
            values.push_back(-f);
            f = std::nextafter(f, HUGE_VALF);
        }
        f = std::strtof(("1e" + std::to_string(e)).c_str(), nullptr);
        for (int k = 0; k < 8; ++k) {
            f = std::nextafter(f, 0.0F);
            values.push_back(f);
        }
    }
    for (int e = -149; e <= 127; ++e)
        values.push_back(std::ldexp(1.0F, e));
    char buf[kStrCapacity];
    auto check = [&](float f) {
        const std::string want = OldStr(f);
        const std::size_t n = StrTo(buf, f);
        ASSERT_LE(n, kStrCapacity);
        ASSERT_EQ(std::string_view(buf, n), want) << "bits " << std::bit_cast<std::uint32_t>(f);
        ASSERT_EQ(Str(f), want);
    };
    for (float f : values) {
        check(f);
        if (HasFatalFailure())
            return;
    }
    // An odd stride across all 2^32 bit patterns: every exponent, both signs.
    for (std::uint64_t i = 0; i < 2'000'000 && !HasFatalFailure(); ++i)
        check(FloatFromBits(static_cast<std::uint32_t>(i * 2147U)));
    std::mt19937 rng(20261222);
    for (int i = 0; i < 3'000'000 && !HasFatalFailure(); ++i)
        check(FloatFromBits(rng()));
}

namespace {
std::string Shown(float f)
{
    char buf[kStrCapacity];
    return {buf, StrShown(buf, f)};
}

// The decimal digits and exponent of x rounded to 7 significant digits.
std::string Rounded7(double x)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 6);
    return {buf, res.ptr};
}
}  // namespace

TEST(StrShown, rounds_to_seven_digits_in_plain_or_exponent_form)
{
    struct Row {
        double value;  // converted to float
        std::string text;
    } rows[] = {
        {58.44000244140625, " 58.44"}, {138.07501, " 138.075"},     {1.0 / 3.0, " 0.3333333"},
        {123456.75, " 123456.8"},      {1234567.5, " 1234568"},     {1234566.5, " 1234566"},
        {16777216, " 1.677722E+07"},   {8388608, " 8388608"},       {9999999, " 9999999"},
        {9999999.5, " 1E+07"},         {1e-5, " 0.00001"},          {1e-7, " 1E-07"},
        {9.99999883788e-06, " 9.999999E-06"}, {1.5e20, " 1.5E+20"}, {-2.5, "-2.5"},
        {58.44, " 58.44"},             {0.0, " 0"},                 {-0.0, " 0"},
        {1, " 1"},                     {100, " 100"},               {0.1, " 0.1"},
        {-1e-40, "-9.999946E-41"},     {3.4028234663852886e38, " 3.402823E+38"},
        {1.401298464324817e-45, " 1.401298E-45"},                  {0.000123456789, " 0.0001234568"},
        // Exact ties at the eighth digit, in every decade of the plain range: to the even digit.
        {0.0029296875, " 0.002929688"}, {0.013671875, " 0.01367188"}, {0.10546875, " 0.1054688"},
        {1.0078125, " 1.007812"},       {10.015625, " 10.01562"},     {100.03125, " 100.0312"},
        {1000.0625, " 1000.062"},       {10000.125, " 10000.12"},     {100000.25, " 100000.2"},
        {1000000.5, " 1000000"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Shown(static_cast<float>(r.value)), r.text) << "value " << r.value;
}

namespace {
// The text of f has at most seven significant digits, reads back as f
// rounded to seven (to_chars' rounding of the exact value), and is plain
// exactly where the rounded magnitude is from 1e-5 to below 1e7.
void ExpectShownRoundsTo7(float f)
{
    const std::string text = Shown(f);
    ASSERT_EQ(text.front() == '-', f < 0) << text;
    std::size_t significant = 0;
    bool leading = true;
    for (char c : text.substr(1, text.find('E') == std::string::npos ? std::string::npos : text.find('E') - 1)) {
        if (c < '0' || c > '9')
            continue;
        if (c != '0')
            leading = false;
        if (!leading)
            ++significant;
    }
    ASSERT_LE(significant, 7U) << text;
    ASSERT_EQ(Rounded7(std::fabs(Val(text))), Rounded7(std::fabs(static_cast<double>(f)))) << text;
    const double a = std::fabs(static_cast<double>(f));
    const bool plain = text.find('E') == std::string::npos;
    if (plain)
        ASSERT_LT(a, 1e7) << text;
    else
        ASSERT_TRUE(a < 1e-5 || a >= 9999999.5) << text;
}
}  // namespace

TEST(StrShown, reads_back_as_the_value_rounded_to_seven_digits)
{
    std::mt19937 rng(4711);
    for (int i = 0; i < 2'000'000 && !HasFatalFailure(); ++i) {
        const float f = FloatFromBits(rng());
        if (std::isfinite(f) && f != 0.0F)
            ExpectShownRoundsTo7(f);
    }
}

// Where the text's first digit moves up a place: at each power of ten and
// just below it, where the seven digits round up to 10^7; and at each
// power of two, where a float's exponent changes. Every float within 300
// steps of each, from 2^-20 to 2^26 (the usual magnitudes and beyond).
TEST(StrShown, rounds_at_every_power_of_ten_and_of_two)
{
    std::vector<double> edges;
    for (int j = -7; j <= 8; ++j) {
        edges.push_back(std::pow(10.0, j));
        edges.push_back(9999999.5 * std::pow(10.0, j - 7));
    }
    for (int b = -20; b <= 26; ++b)
        edges.push_back(std::ldexp(1.0, b));
    for (const double edge : edges) {
        const auto middle = std::bit_cast<std::uint32_t>(static_cast<float>(edge));
        for (std::uint32_t bits = middle - 300; bits <= middle + 300 && !HasFatalFailure(); ++bits) {
            ExpectShownRoundsTo7(FloatFromBits(bits));
            ExpectShownRoundsTo7(-FloatFromBits(bits));
        }
    }
}

namespace {
// The text of a result written the plain way: to_chars' seven digits of the
// exact value (ties to even), laid out with strings.
std::string PlainShown(float value)
{
    std::string out(1, value < 0 ? '-' : ' ');
    const float magnitude = std::fabs(value);
    if (magnitude == 0.0F)
        return out + "0";
    if (!std::isfinite(magnitude))
        return Str(value);
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 6);
    const std::string sci(buf, res.ptr);  // d.dddddde±XX
    std::string digits = sci.substr(0, 1) + sci.substr(2, 6);
    while (digits.back() == '0')
        digits.pop_back();
    const int exponent = std::atoi(sci.c_str() + 9);
    if (exponent >= -5 && exponent < 7) {
        if (exponent < 0)
            return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        const auto intDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intDigits)
            return out + digits + std::string(intDigits - digits.size(), '0');
        return out + digits.substr(0, intDigits) + "." + digits.substr(intDigits);
    }
    out += digits.substr(0, 1);
    if (digits.size() > 1)
        out += "." + digits.substr(1);
    const int ae = std::abs(exponent);
    out += exponent < 0 ? "E-" : "E+";
    out += static_cast<char>('0' + ae / 10);
    out += static_cast<char>('0' + ae % 10);
    return out;
}
}  // namespace

// The hand-made digits agree with the plain way byte for byte: every 61st
// float of the usual magnitudes (2^-20 to 2^26), both signs, the smallest
// and largest binades whole, and random bit patterns of any magnitude.
TEST(StrShown, agrees_byte_for_byte_with_to_chars_digits_laid_out_plainly)
{
    const auto check = [](std::uint32_t bits) {
        const float f = FloatFromBits(bits);
        ASSERT_EQ(Shown(f), PlainShown(f)) << "bits " << bits;
    };
    const auto low = std::bit_cast<std::uint32_t>(std::ldexp(1.0F, -20));
    const auto high = std::bit_cast<std::uint32_t>(std::ldexp(1.0F, 26));
    for (std::uint32_t bits = low; bits < high && !HasFatalFailure(); bits += 61) {
        check(bits);
        check(bits | 0x80000000U);
    }
    for (std::uint32_t bits = 0; bits < 0x00800000U && !HasFatalFailure(); bits += 7)
        check(bits);  // zero and the subnormals
    for (std::uint32_t bits = 0x7F000000U; bits < 0x7F800000U && !HasFatalFailure(); bits += 7)
        check(bits);  // the largest binade
    for (std::uint32_t bits : {0x7F800000U, 0xFF800000U, 0x7FC00000U, 0x80000000U})
        check(bits);  // infinities, NaN, -0
    std::mt19937 rng(31337);
    for (int i = 0; i < 2'000'000 && !HasFatalFailure(); ++i)
        check(rng());
}
