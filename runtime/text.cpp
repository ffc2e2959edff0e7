#include "runtime/text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace zelk {
namespace {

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

}  // namespace

double Val(std::string_view text)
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

std::string Str(float value)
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
