#include "runtime/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>

namespace zelk {
namespace {

bool Ignored(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// from_chars leaves the value alone when it is out of range; decide from the
// decimal magnitude of the number whether it overflowed or underflowed. The
// number is as Val hands it to from_chars: an optional "-", digits and a
// point, an optional exponent ("e" or "E", an optional sign, digits).
double OutOfRange(std::string_view number)
{
    bool negative = !number.empty() && number.front() == '-';
    long long magnitude = 0;  // position of the first significant digit, relative to the point
    bool seenPoint = false;
    bool seenSignificant = false;
    std::size_t i = negative ? 1 : 0;
    for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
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

double Convert(std::string_view number)
{
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range)
        return OutOfRange(number);
    return value;
}

// The number at the front of a text, found in one pass: where it starts and
// ends, and whether blanks stand inside it.
struct Number {
    std::size_t begin = 0;  // the "-" or the first digit or point ("+" is left out)
    std::size_t end = 0;    // just after its last character
    bool gaps = false;      // ignored characters stand between begin and end
    bool plain = true;      // digits only, after an optional "-"
    bool exponent = false;  // it ends in an exponent
    bool negative = false;
    bool any = false;       // at least one digit
};

Number Scan(std::string_view text)
{
    Number num;
    const std::size_t n = text.size();
    std::size_t i = 0;
    bool skipped = false;  // ignored characters since the last one taken
    auto peek = [&]() -> char {
        while (i < n && Ignored(text[i])) {
            ++i;
            skipped = true;
        }
        return i < n ? text[i] : '\0';
    };
    auto take = [&] {
        num.gaps = num.gaps || skipped;
        skipped = false;
        num.end = ++i;
    };

    char c = peek();
    skipped = false;  // blanks in front of the number are not inside it
    num.begin = i;
    if (c == '+' || c == '-') {
        num.negative = c == '-';
        ++i;
        num.end = i;
        if (c == '+')
            num.begin = i;
    }
    while (Digit(peek())) {
        take();
        num.any = true;
    }
    if (peek() == '.') {
        take();
        num.plain = false;
        while (Digit(peek())) {
            take();
            num.any = true;
        }
    }
    if (!num.any)
        return num;

    c = peek();
    if (c == 'e' || c == 'E') {
        const Number mantissa = num;
        take();
        char s = peek();
        if (s == '+' || s == '-')
            take();
        bool expDigit = false;
        while (Digit(peek())) {
            take();
            expDigit = true;
        }
        if (expDigit) {
            num.plain = false;
            num.exponent = true;
        } else {
            num = mantissa;  // "2e", "2e+": the "e" is not part of the number
        }
    }
    return num;
}

}  // namespace

double Val(std::string_view text)
{
    const Number num = Scan(text);
    if (!num.any)
        return 0.0;
    std::string_view number = text.substr(num.begin, num.end - num.begin);
    if (!num.gaps) {
        // Up to 15 digits, with or without a point ("18", "1.5", "0.25"):
        // the digits as an integer, which is exact, divided by the power of
        // ten of the fraction, which is exact too (1 for an integer). The one
        // rounding of that division is the correct rounding of the decimal,
        // as from_chars gives it.
        const std::string_view digits = number.substr(num.negative ? 1 : 0);
        if (!num.exponent && digits.size() - (num.plain ? 0 : 1) <= 15) {
            static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            std::int64_t v = 0;
            std::size_t fraction = 0;  // digits after the point
            bool point = false;
            for (char c : digits) {
                if (c == '.') {
                    point = true;
                    continue;
                }
                v = v * 10 + (c - '0');
                fraction += point ? 1 : 0;
            }
            const double d = static_cast<double>(v) / kTens[fraction];
            return num.negative ? -d : d;
        }
        return Convert(number);
    }
    // Blanks inside the number: convert it without them, on the stack unless
    // it is absurdly long.
    char local[128];
    std::string heap;
    char* out = local;
    if (number.size() > sizeof local) {
        heap.resize(number.size());
        out = heap.data();
    }
    std::size_t len = 0;
    for (char c : number) {
        if (!Ignored(c))
            out[len++] = c;
    }
    return Convert({out, len});
}

std::size_t ValLength(std::string_view text)
{
    const Number num = Scan(text);
    return num.any ? num.end : 0;
}

std::size_t StrTo(char* out, float value)
{
    char* const p = out + 1;  // the digits start after the sign
    out[0] = value < 0 ? '-' : ' ';
    const float magnitude = std::fabs(value);
    if (!std::isfinite(magnitude)) {
        const std::string_view word = std::isnan(magnitude) ? "NaN" : "Infinity";
        std::memcpy(p, word.data(), word.size());
        return 1 + word.size();
    }
    // The shortest digits that read back as the value, in the form d[.ddd]e±XX.
    const auto res = std::to_chars(p, out + kStrCapacity, magnitude, std::chars_format::scientific);
    const char* e = std::find(p, res.ptr, 'e');
    int exponent = 0;
    for (const char* q = e + 2; q < res.ptr; ++q)
        exponent = exponent * 10 + (*q - '0');
    if (e[1] == '-')
        exponent = -exponent;
    // The digits without the point, at p[0..digits).
    std::size_t digits = 1;
    if (e - p > 1) {
        digits = static_cast<std::size_t>(e - p) - 1;
        std::memmove(p + 1, p + 2, digits - 1);
    }

    if (magnitude == 0.0F || (exponent >= -5 && exponent < 15)) {
        if (exponent < 0) {
            // 0.000ddd
            const auto zeros = static_cast<std::size_t>(-exponent - 1);
            std::memmove(p + 2 + zeros, p, digits);
            p[0] = '0';
            p[1] = '.';
            std::memset(p + 2, '0', zeros);
            return 1 + 2 + zeros + digits;
        }
        const auto intDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits <= intDigits) {
            // ddd000
            std::memset(p + digits, '0', intDigits - digits);
            return 1 + intDigits;
        }
        // dd.ddd
        std::memmove(p + intDigits + 1, p + intDigits, digits - intDigits);
        p[intDigits] = '.';
        return 1 + digits + 1;
    }
    // d.dddE±XX, at least two exponent digits
    char* q = p + 1;
    if (digits > 1) {
        std::memmove(p + 2, p + 1, digits - 1);
        p[1] = '.';
        q = p + 1 + digits;
    }
    *q++ = 'E';
    *q++ = exponent < 0 ? '-' : '+';
    const int ae = exponent < 0 ? -exponent : exponent;
    if (ae >= 100)
        *q++ = static_cast<char>('0' + ae / 100);
    *q++ = static_cast<char>('0' + ae / 10 % 10);
    *q++ = static_cast<char>('0' + ae % 10);
    return static_cast<std::size_t>(q - out);
}

std::string Str(float value)
{
    char buf[kStrCapacity];
    return {buf, StrTo(buf, value)};
}

namespace {

// The text of a result, StrShown below, is written with exact integer
// arithmetic per binade and digit lanes rather than with to_chars(…,
// scientific, 6) and a layout of its seven digits, which give the same text
// for every float: zelk-cli writes one for every formula line, and this
// form takes about 30 % off its whole run on a million formula lines.

// 5^k for k = 0..17: with a float's 24-bit significand the product stays
// below 2^64.
constexpr std::uint64_t kPow5[18] = {
    1ULL, 5ULL, 25ULL, 125ULL, 625ULL, 3125ULL, 15625ULL, 78125ULL, 390625ULL, 1953125ULL,
    9765625ULL, 48828125ULL, 244140625ULL, 1220703125ULL, 6103515625ULL, 30517578125ULL,
    152587890625ULL, 762939453125ULL};

// p / 2^s rounded to the nearest integer, ties to even, for 0 < s < 64.
constexpr std::uint64_t RoundedShift(std::uint64_t p, int s)
{
    const std::uint64_t q = p >> s;
    const std::uint64_t r = p & ((std::uint64_t{1} << s) - 1);
    const std::uint64_t half = std::uint64_t{1} << (s - 1);
    // Rounded up above the half and at it when q is odd, without a branch:
    // which way a value goes is as good as random.
    const std::uint64_t up = static_cast<std::uint64_t>(r > half) | (static_cast<std::uint64_t>(r == half) & q);
    return q + (up & 1);
}

// round(m × 2^e2 × 10^k), ties to even, computed exactly; nothing when the
// product does not fit the integer arithmetic used here.
std::optional<std::uint64_t> ScaledRound(std::uint32_t m, int e2, int k)
{
    if (k < 0 || k > 17)
        return std::nullopt;
    const std::uint64_t p = m * kPow5[k];  // m × 5^k < 2^64
    const int shift = e2 + k;              // m × 10^k × 2^e2 = p × 2^shift
    if (shift >= 0) {
        if (shift >= 64 || p > (~std::uint64_t{0} >> shift))
            return std::nullopt;
        return p << shift;
    }
    if (shift <= -64)
        return std::uint64_t{0};
    return RoundedShift(p, -shift);
}

// The usual magnitudes, 2^-16 to 2^23 (1.53e-5 up to 8388608), binade by
// binade: a float m × 2^e2 with its leading bit at 2^b has its first digit
// at 10^e0 with e0 = floor(b × log10(2)), or at 10^(e0 + 1) when the binade
// holds that power of ten. Which of the two is decided by the significand
// alone (m from `next` on), so the seven digits are one multiplication, a
// shift and a rounding, without a second attempt.
struct Binade {
    std::uint64_t pow5[2];  // 5^k for the digits at 10^e0 and at 10^(e0 + 1)
    std::uint32_t next;     // the least significand whose digits are at 10^(e0 + 1)
    std::uint8_t shift;     // the bits shifted out for the first (one more for the second)
    std::int8_t e0;
};
constexpr int kLowBinade = -16;
constexpr int kHighBinade = 22;
constexpr auto kBinades = [] {
    std::array<Binade, kHighBinade - kLowBinade + 1> binades{};
    for (int b = kLowBinade; b <= kHighBinade; ++b) {
        Binade& d = binades[static_cast<std::size_t>(b - kLowBinade)];
        const int e0 = (b * 78913) >> 18;
        // m × 2^(b - 23) × 10^k = m × 5^k / 2^(23 - b - k), with k = 6 - e0.
        const int k = 6 - e0;
        d.e0 = static_cast<std::int8_t>(e0);
        d.shift = static_cast<std::uint8_t>(23 - b - k);
        d.pow5[0] = kPow5[k];
        d.pow5[1] = k > 0 ? kPow5[k - 1] : 0;  // the binades from 2^20 on hold no power of ten
        // The digits grow with m: the least m whose first candidate reaches 10^7.
        std::uint32_t low = 0x800000;
        std::uint32_t high = 0x1000000;
        while (low < high) {
            const std::uint32_t mid = low + (high - low) / 2;
            if (RoundedShift(mid * d.pow5[0], d.shift) >= 10'000'000U)
                high = mid;
            else
                low = mid + 1;
        }
        d.next = low;
    }
    return binades;
}();

// The seven digits of a value of the usual magnitudes, as SevenDigits gives
// them; false for any other value (zero, infinity and NaN included).
bool SevenDigitsOfBinade(float value, std::uint32_t& n, int& exponent)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFU;
    const std::uint32_t at = (bits >> 23) - static_cast<std::uint32_t>(127 + kLowBinade);
    if (at >= kBinades.size())
        return false;
    const Binade& d = kBinades[at];
    const std::uint32_t m = (bits & 0x7FFFFFU) | 0x800000U;
    const unsigned second = m >= d.next ? 1 : 0;
    exponent = d.e0 + static_cast<int>(second);
    n = static_cast<std::uint32_t>(RoundedShift(m * d.pow5[second], d.shift + static_cast<int>(second)));
    return true;
}

// The seven significant digits of a finite, positive float, correctly
// rounded (ties to even), as an integer in [10^6, 10^7) and the decimal
// exponent of its first digit. Exact integer arithmetic where it fits (every
// value from 1e-11 to 1e7, so every result a chemist sees), to_chars with
// precision 6 otherwise. The two agree on every positive float, and
// SevenDigitsOfBinade agrees with them on every float of its binades
// (checked once over all of them; tests/text_test.cpp checks ties, the
// edges of the binades and samples).
std::uint32_t SevenDigits(float magnitude, int& exponent)
{
    const auto bits = std::bit_cast<std::uint32_t>(magnitude);
    const int biased = static_cast<int>(bits >> 23);
    std::uint32_t m = bits & 0x7FFFFFU;
    int e2 = -149;  // subnormal
    if (biased != 0) {
        m |= 0x800000U;
        e2 = biased - 150;
    }
    // log10(2) ≈ 78913 / 2^18: a first guess at the exponent, corrected below.
    const int binary = e2 + 23;
    int e10 = (binary * 78913) >> 18;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::optional<std::uint64_t> n = ScaledRound(m, e2, 6 - e10);
        if (!n)
            break;
        if (*n >= 10'000'000U) {
            ++e10;
            continue;
        }
        if (*n < 1'000'000U) {
            --e10;
            continue;
        }
        exponent = e10;
        return static_cast<std::uint32_t>(*n);
    }
    char sci[32];
    const auto res = std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific, 6);
    const char* e = std::find(sci, res.ptr, 'e');
    int x = 0;
    for (const char* q = e + 2; q < res.ptr; ++q)
        x = x * 10 + (*q - '0');
    exponent = e[1] == '-' ? -x : x;
    auto digits = static_cast<std::uint32_t>(sci[0] - '0');
    for (int i = 2; i <= 7; ++i)
        digits = digits * 10 + static_cast<std::uint32_t>(sci[i] - '0');
    return digits;
}

// The decimal digits of n < 10^8, one a byte, the first in the lowest byte
// of the word (so the first in memory on this little-endian machine), as
// numbers 0..9: n is cut into two halves of four digits, each of those into
// two pairs and each pair into two digits, all the lanes of a step at once
// (a division by 100 or 10 as a multiplication and a shift, exact for the
// numbers each step sees).
//   1234567 → the bytes 0 1 2 3 4 5 6 7 from the lowest up
std::uint64_t DigitLanes(std::uint32_t n)
{
    static_assert(std::endian::native == std::endian::little, "the digits are laid out for a little-endian word");
    const std::uint64_t halves = (n / 10000) | (std::uint64_t{n % 10000} << 32);
    const std::uint64_t high = ((halves * 10486) >> 20) & ((std::uint64_t{0x7F} << 32) | 0x7F);  // / 100
    const std::uint64_t pairs = ((halves - 100 * high) << 16) + high;
    std::uint64_t tens = (pairs * 103) >> 10;  // / 10
    tens &= (std::uint64_t{0xF} << 48) | (std::uint64_t{0xF} << 32) | (std::uint64_t{0xF} << 16) | 0xF;
    return tens + ((pairs - 10 * tens) << 8);
}

// The seven digits as text, the first in the lowest byte: a word of eight
// digits (see DigitLanes) without its leading 0, and a zero byte. The digits
// are stored 8 bytes at a time, straight from the word and shifted in it,
// which is quicker than a copy of the exact length and than reading them
// back from memory (the out of StrShown has kStrCapacity bytes, and the
// longest text, "-0.0000ddddddd", is 14).
struct SevenDigitWord {
    std::uint64_t digits;
    std::size_t count;  // the digits up to the last one that is not 0 (the first never is)
};
SevenDigitWord WordOf(std::uint32_t n)
{
    const std::uint64_t lanes = DigitLanes(n);
    // The zero lanes at the top of the word, counted without a branch (how
    // many trail differs from one value to the next, and a loop over them
    // stalled on every misjudged turn).
    return {(lanes >> 8) | 0x0030303030303030ULL, static_cast<std::size_t>(7 - std::countl_zero(lanes) / 8)};
}
void StoreWord(char* at, std::uint64_t bytes) { std::memcpy(at, &bytes, 8); }

// The plain text of the seven digits n whose first is at 10^exponent, for
// an exponent from -5 to 6, after the sign at out[0]: its length.
std::size_t PlainText(char* out, std::uint32_t n, int exponent)
{
    const SevenDigitWord w = WordOf(n);
    char* q = out + 1;
    if (exponent < 0) {
        // 0.000ddd
        const auto zeros = static_cast<std::size_t>(-exponent - 1);
        q[0] = '0';
        q[1] = '.';
        std::memset(q + 2, '0', 4);
        q += 2 + zeros;
        StoreWord(q, w.digits);
        return static_cast<std::size_t>(q - out) + w.count;
    }
    // ddd.ddd: seven digits are enough for the integer part
    const auto intDigits = static_cast<std::size_t>(exponent) + 1;
    StoreWord(q, w.digits);
    q += intDigits;
    if (w.count > intDigits) {
        q[0] = '.';
        StoreWord(q + 1, w.digits >> (8 * intDigits));
        q += 1 + w.count - intDigits;
    }
    return static_cast<std::size_t>(q - out);
}

}  // namespace

std::size_t StrShown(char* out, float value)
{
    out[0] = value < 0 ? '-' : ' ';
    int exponent = 0;
    std::uint32_t n = 0;
    if (SevenDigitsOfBinade(value, n, exponent))
        return PlainText(out, n, exponent);
    const float magnitude = std::fabs(value);
    if (magnitude == 0.0F) {
        // " 0", also for -0 (which is not below 0): the result of every
        // faulty line and empty one, so not left to the general text.
        out[1] = '0';
        return 2;
    }
    if (!std::isfinite(magnitude))
        return StrTo(out, value);  // " NaN", " Infinity", "-Infinity"
    n = SevenDigits(magnitude, exponent);
    if (exponent >= -5 && exponent < 7)
        return PlainText(out, n, exponent);
    // d.ddddddE±XX
    const SevenDigitWord w = WordOf(n);
    char* q = out + 1;
    q[0] = static_cast<char>(w.digits & 0xFF);
    ++q;
    if (w.count > 1) {
        q[0] = '.';
        StoreWord(q + 1, w.digits >> 8);
        q += w.count;
    }
    const int ae = exponent < 0 ? -exponent : exponent;
    q[0] = 'E';
    q[1] = exponent < 0 ? '-' : '+';
    q[2] = static_cast<char>('0' + ae / 10);
    q[3] = static_cast<char>('0' + ae % 10);
    q += 4;
    return static_cast<std::size_t>(q - out);
}

std::string LCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view Trim(std::string_view text)
{
    std::size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos)
        return {};
    std::size_t e = text.find_last_not_of(' ');
    return text.substr(b, e - b + 1);
}

}  // namespace zelk
