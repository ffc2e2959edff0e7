// The token readers on any text.
//
// Checks: what Suji and Moji leave is a suffix of what they were given (the
// same characters, at the end of the same text); Moji's symbol and the rest
// make up the text, the symbol is the first character and the run of
// ClsLower characters behind it; Suji consumes exactly a count (digits and
// points, optionally "/" and more of them) and never gives a negative
// value; judge looks at the first character only.

#include <string_view>

#include "formula/tokens.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace zelk;

bool IsLower(char c) { return ClassOf(static_cast<unsigned char>(c)) == ClsLower; }
bool IsNum(char c) { return ClassOf(static_cast<unsigned char>(c)) == ClsNum; }

bool IsSuffix(std::string_view rest, std::string_view text)
{
    return rest.size() <= text.size() && rest.data() + rest.size() == text.data() + text.size() &&
           (rest.empty() || rest.data() == text.data() + (text.size() - rest.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    ZELK_FUZZ_CHECK(judge(text) == (text.empty() ? std::int16_t{ClsOther} : ClassOf(static_cast<unsigned char>(text[0]))));

    // Suji
    std::string_view rest = text;
    std::optional<double> n = Suji(rest);
    ZELK_FUZZ_CHECK(IsSuffix(rest, text));
    const std::string_view eaten = text.substr(0, text.size() - rest.size());
    if (eaten.empty()) {
        // Nothing read: no number at the front, the count is 0.
        ZELK_FUZZ_CHECK(text.empty() || !IsNum(text[0]));
        ZELK_FUZZ_CHECK(n.has_value() && n.value_or(1.0) == 0.0);
    } else {
        std::size_t i = 0;
        while (i < eaten.size() && IsNum(eaten[i]))
            ++i;
        ZELK_FUZZ_CHECK(i > 0);
        if (i < eaten.size()) {
            ZELK_FUZZ_CHECK(eaten[i] == '/');
            for (std::size_t j = i + 1; j < eaten.size(); ++j)
                ZELK_FUZZ_CHECK(IsNum(eaten[j]));
        } else {
            // A plain number stops where the digits and points end, unless
            // a "/" follows, which a count always takes.
            ZELK_FUZZ_CHECK(rest.empty() || (!IsNum(rest[0]) && rest[0] != '/'));
        }
        ZELK_FUZZ_CHECK(rest.empty() || !IsNum(rest[0]));
        ZELK_FUZZ_CHECK(!(n.value_or(0.0) < 0.0));
        // Only a fraction with a denominator has no value (one that is 0).
        if (!n)
            ZELK_FUZZ_CHECK(i + 1 < eaten.size());
    }

    // Moji, on the texts the evaluator gives it (not empty).
    if (!text.empty()) {
        std::string_view after = text;
        std::string_view symbol = Moji(after);
        ZELK_FUZZ_CHECK(IsSuffix(after, text));
        ZELK_FUZZ_CHECK(symbol.data() == text.data() && symbol.size() + after.size() == text.size());
        ZELK_FUZZ_CHECK(!symbol.empty());
        for (std::size_t i = 1; i < symbol.size(); ++i)
            ZELK_FUZZ_CHECK(IsLower(symbol[i]));
        ZELK_FUZZ_CHECK(after.empty() || !IsLower(after[0]));
    }
    return 0;
}
