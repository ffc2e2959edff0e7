/*
 * Turns an affine form into display data: element shares in Hill order, their masses and percents,
 * and the formula string. Describe works in passes, because the percents need the complete mass
 * and the formula needs the sorted order. The text from CountTextTo decides both which elements
 * are dropped and what count is written. The form's constant plays no part.
 */
#include "formula/composition.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "runtime/text.h"

namespace zelk {

std::size_t CountTextTo(char* out, double count)
{
    const auto res = std::to_chars(out, out + kCountTextCapacity, count, std::chars_format::fixed, 4);
    auto n = static_cast<std::size_t>(res.ptr - out);
    // The point stops the stripping, so zeros of the whole part survive: 10 goes from "10.0000" to
    // "10." and then "10".
    while (n > 0 && out[n - 1] == '0')
        --n;
    if (n > 0 && out[n - 1] == '.')
        --n;
    // A tiny negative count such as -0.00001 is stripped to "-0"; Describe recognises zero only as
    // "0".
    if (n == 2 && out[0] == '-' && out[1] == '0') {
        out[0] = '0';
        n = 1;
    }
    return n;
}

std::string CountText(double count)
{
    char buf[kCountTextCapacity];
    return {buf, CountTextTo(buf, count)};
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
    Describe(form, table, view);
    return view;
}

void Describe(const AffineForm& form, const ElementTable& table, CompositionView& view)
{
    view.known = form.known();
    view.hill.clear();
    view.shares.clear();
    view.elementMass = 0.0;
    if (!view.known)
        return;
    char count[kCountTextCapacity];
    for (const AffineForm::Term& t : form.terms()) {
        const std::size_t n = CountTextTo(count, t.count);
        // The text is tested, not the number: a count of 0.00004 is left out, and its mass is
        // missing from elementMass too.
        if (n == 1 && count[0] == '0')
            continue;
        view.shares.push_back({table(t.row, kSymbolColumn), t.count, t.count * table.Weight(t.row), 0.0, t.row});
    }
    // Looked for among the kept shares, so carbon whose count shows as 0 does not move H to the
    // front.
    const bool carbon = std::any_of(view.shares.begin(), view.shares.end(),
                                    [](const ElementShare& s) { return s.symbol == "C"; });
    auto rank = [carbon](const std::string& symbol) {
        if (!carbon)
            return 2;
        return symbol == "C" ? 0 : symbol == "H" ? 1 : 2;
    };
    // The terms come in row order, so ordering equal symbols by row keeps
    // them as they came, as a stable sort would, without its buffer.
    std::sort(view.shares.begin(), view.shares.end(), [&](const ElementShare& a, const ElementShare& b) {
        const int ra = rank(a.symbol);
        const int rb = rank(b.symbol);
        if (ra != rb)
            return ra < rb;
        return a.symbol != b.symbol ? a.symbol < b.symbol : a.row < b.row;
    });
    for (const ElementShare& s : view.shares)
        view.elementMass += s.mass;
    for (ElementShare& s : view.shares) {
        // With weights 1.008 and 15.999, the H of H2O gets 2.016 / 18.015 × 100, about 11.19. A
        // total of 0 gives 0 percent instead of a division by zero.
        s.percent = view.elementMass != 0.0 ? s.mass / view.elementMass * 100.0 : 0.0;
        view.hill += s.symbol;
        const std::size_t n = CountTextTo(count, s.count);
        if (n != 1 || count[0] != '1')
            view.hill.append(count, n);
    }
}

}  // namespace zelk
