#include "formula/tokens.h"

#include <array>

#include "runtime/text.h"

namespace zelk {

namespace {

constexpr std::int16_t ClassOfByte(unsigned char c)
{
    switch (c) {
    case '+': return ClsPlus;
    case '(': return ClsOpen;
    case ')': return ClsClose;
    case '*': return ClsMul;
    case '/': return ClsDiv;
    case '-': return ClsSub;
    case '.': return ClsNum;
    default: break;
    }
    if (c >= '0' && c <= '9')
        return ClsNum;
    if (c >= 'A' && c <= 'Z')
        return ClsUpper;
    if (c >= 96 && c <= 123)
        return ClsLower;
    return ClsOther;
}

// The class of every byte, looked up instead of decided per character.
constexpr auto kClasses = [] {
    std::array<std::int8_t, 256> classes{};
    for (int c = 0; c < 256; ++c)
        classes[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(ClassOfByte(static_cast<unsigned char>(c)));
    return classes;
}();

}  // namespace

std::int16_t ClassOf(unsigned char c) { return kClasses[c]; }

std::int16_t judge(std::string_view text)
{
    return text.empty() ? static_cast<std::int16_t>(ClsOther) : ClassOf(static_cast<unsigned char>(text.front()));
}

std::string_view Moji(std::string_view& text)
{
    std::size_t i = 1;
    while (i < text.size() && ClassOf(static_cast<unsigned char>(text[i])) == ClsLower)
        ++i;
    std::string_view symbol = text.substr(0, i);
    text.remove_prefix(i);
    return symbol;
}

namespace {
std::size_t NumRun(std::string_view text, std::size_t from)
{
    std::size_t i = from;
    while (i < text.size() && ClassOf(static_cast<unsigned char>(text[i])) == ClsNum)
        ++i;
    return i;
}

// The numeric value of a run of digits and points, as Val gives it. The
// usual count, up to 15 digits without a point, is an integer that double
// precision holds exactly, so it is added up directly.
double RunValue(std::string_view run)
{
    if (run.size() <= 15) {
        std::int64_t v = 0;
        for (char c : run) {
            if (c == '.')
                return Val(run);
            v = v * 10 + (c - '0');
        }
        return static_cast<double>(v);
    }
    return Val(run);
}
}  // namespace

std::optional<double> Suji(std::string_view& text)
{
    std::size_t i = NumRun(text, 0);  // 0-based index of the first non-number character
    if (i == 0)
        return 0.0;
    double numerator = RunValue(text.substr(0, i));
    if (i < text.size() && text[i] == '/') {
        std::size_t j = NumRun(text, i + 1);
        if (j == i + 1) {
            text.remove_prefix(i + 1);
            return numerator;
        }
        double denominator = RunValue(text.substr(i + 1, j - i - 1));
        text.remove_prefix(j);
        if (denominator == 0.0)
            return std::nullopt;
        return numerator / denominator;
    }
    text.remove_prefix(i);
    return numerator;
}

}  // namespace zelk
