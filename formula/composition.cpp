#include "formula/composition.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "runtime/text.h"

namespace zelk {

std::string CountText(double count)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, count, std::chars_format::fixed, 4);
    std::string text(buf, res.ptr);
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    if (text == "-0")
        text = "0";
    return text;
}

std::string MassText(double mass)
{
    char buf[kStrCapacity];
    const std::size_t n = StrShown(buf, static_cast<float>(mass));
    const std::size_t skip = buf[0] == ' ' ? 1 : 0;
    return {buf + skip, n - skip};
}

std::string PercentText(double percent)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, percent, std::chars_format::fixed, 2);
    return {buf, res.ptr};
}

CompositionView Describe(const AffineForm& form, const ElementTable& table)
{
    CompositionView view;
    if (!form.known()) {
        view.known = false;
        return view;
    }
    for (const AffineForm::Term& t : form.terms()) {
        if (CountText(t.count) == "0")
            continue;
        const double weight = Val(table(t.row, kWeightColumn));
        view.shares.push_back({table(t.row, kSymbolColumn), t.count, t.count * weight, 0.0});
    }
    const bool carbon = std::any_of(view.shares.begin(), view.shares.end(),
                                    [](const ElementShare& s) { return s.symbol == "C"; });
    auto rank = [carbon](const std::string& symbol) {
        if (!carbon)
            return 2;
        return symbol == "C" ? 0 : symbol == "H" ? 1 : 2;
    };
    std::stable_sort(view.shares.begin(), view.shares.end(), [&](const ElementShare& a, const ElementShare& b) {
        const int ra = rank(a.symbol);
        const int rb = rank(b.symbol);
        return ra != rb ? ra < rb : a.symbol < b.symbol;
    });
    for (const ElementShare& s : view.shares)
        view.elementMass += s.mass;
    for (ElementShare& s : view.shares) {
        s.percent = view.elementMass != 0.0 ? s.mass / view.elementMass * 100.0 : 0.0;
        view.hill += s.symbol;
        const std::string count = CountText(s.count);
        if (count != "1")
            view.hill += count;
    }
    return view;
}

}  // namespace zelk
