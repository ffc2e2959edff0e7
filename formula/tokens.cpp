#include "formula/tokens.h"

#include "runtime/text.h"

namespace zelk {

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
