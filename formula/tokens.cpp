#include "formula/tokens.h"

#include <cstdint>

#include "runtime/text.h"

namespace zelk {

namespace {
// Reads the run of digits and points that starts at `from`: returns where it
// ends and leaves its numeric value, as Val gives it, in `value`. The usual
// count, up to 15 digits without a point, is an integer that double
// precision holds exactly, so it is added up on the way.
std::size_t ReadRun(std::string_view text, std::size_t from, double& value)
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
    value = point || length > 15 ? Val(text.substr(from, length)) : static_cast<double>(v);
    return i;
}
}  // namespace

std::optional<double> Suji(std::string_view& text)
{
    double numerator = 0.0;
    const std::size_t i = ReadRun(text, 0, numerator);  // the first non-number character
    if (i == 0)
        return 0.0;
    if (i < text.size() && text[i] == '/') {
        double denominator = 0.0;
        const std::size_t j = ReadRun(text, i + 1, denominator);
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
