#pragma once
// Character classes and the two token readers the evaluator uses. They are
// inline: the evaluator calls them for every token of a line.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zelk {

enum CharClass : std::int16_t {
    ClsOther = 0,  // everything else: blanks, other punctuation, non-ASCII bytes, the empty text
    ClsPlus = 1,   // +
    ClsNum = 2,    // 0-9 and .
    ClsOpen = 3,   // (
    ClsClose = 4,  // )
    ClsUpper = 5,  // A-Z
    ClsLower = 6,  // codes 96..123: ` a-z {
    ClsMul = 7,    // *
    ClsDiv = 8,    // /
    ClsSub = 9,    // -
};

namespace detail {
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
inline constexpr auto kClasses = [] {
    std::array<std::int8_t, 256> classes{};
    for (int c = 0; c < 256; ++c)
        classes[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(ClassOfByte(static_cast<unsigned char>(c)));
    return classes;
}();
}  // namespace detail

// Class of one byte. Every byte of a multi-byte UTF-8 character is >= 0x80
// and so ClsOther, as the character itself is.
inline std::int16_t ClassOf(unsigned char c) { return detail::kClasses[c]; }

// Class of the first character; the empty text is ClsOther.  "(H" → ClsOpen, "H(" → ClsUpper.
inline std::int16_t judge(std::string_view text)
{
    return text.empty() ? static_cast<std::int16_t>(ClsOther) : ClassOf(static_cast<unsigned char>(text.front()));
}

// Reads an element symbol off the front: the first character, whatever it is,
// then the run of ClsLower characters behind it. The text keeps the rest.
//   "Cl2" → "Cl", rest "2";  "NaCl" → "Na", rest "Cl";  "H{2" → "H{", rest "2".
// The text must not be empty.
inline std::string_view Moji(std::string_view& text)
{
    std::size_t i = 1;
    while (i < text.size() && ClassOf(static_cast<unsigned char>(text[i])) == ClsLower)
        ++i;
    const std::string_view symbol = text.substr(0, i);
    text.remove_prefix(i);
    return symbol;
}

namespace detail {
// The value of a run of digits and points as Val gives it, for the runs
// ReadRun does not add up itself.
double RunValue(std::string_view run);

// Reads the run of digits and points that starts at `from`: returns where it
// ends and leaves its numeric value, as Val gives it, in `value`. The usual
// count, up to 15 digits without a point, is an integer that double
// precision holds exactly, so it is added up on the way.
inline std::size_t ReadRun(std::string_view text, std::size_t from, double& value)
{
    std::uint64_t v = 0;  // wraps harmlessly for runs of more than 15 digits, whose value Val gives
    bool point = false;
    std::size_t i = from;
    for (; i < text.size(); ++i) {
        const unsigned digit = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
        if (digit <= 9)
            v = v * 10 + digit;
        else if (text[i] == '.')
            point = true;
        else
            break;
    }
    const std::size_t length = i - from;
    // Below 10^15, v converts as a signed integer, exactly and in one
    // instruction: 1 % fewer in the evaluation of the hydrates benchmark.
    value = point || length > 15 ? RunValue(text.substr(from, length))
                                 : static_cast<double>(static_cast<std::int64_t>(v));
    return i;
}
}  // namespace detail

// Reads a count off the front: a run of digits and points, optionally
// followed by "/" and a denominator run. The text keeps the rest.
//   "2O" → 2, rest "O";   "1/2H" → 0.5, rest "H";   "3/H" → 3, rest "H" (the "/" goes);
//   "/2" → 0, unchanged;  "1.2.3H" → 1.2, rest "H";  "" → 0.
// A denominator whose value is 0 ("1/0", "0/0", "3/.") has no quotient:
// the result is nothing, and the text keeps what follows the denominator.
// Always inlined: the evaluator reads a count after every symbol, too often
// for a call of its own.
[[gnu::always_inline]] inline std::optional<double> Suji(std::string_view& text)
{
    double numerator = 0.0;
    const std::size_t i = detail::ReadRun(text, 0, numerator);  // the first non-number character
    if (i == 0)
        return 0.0;
    if (i < text.size() && text[i] == '/') {
        double denominator = 0.0;
        const std::size_t j = detail::ReadRun(text, i + 1, denominator);
        if (j == i + 1) {
            text.remove_prefix(i + 1);
            return numerator;
        }
        text.remove_prefix(j);
        if (denominator == 0.0)
            return std::nullopt;
        return numerator / denominator;
    }
    text.remove_prefix(i);
    return numerator;
}

}  // namespace zelk
