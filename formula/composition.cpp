#include "formula/composition.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "runtime/text.h"

namespace zelk {

AffineForm AffineForm::Constant(double c0)
{
    AffineForm f;
    f.constant_ = c0;
    return f;
}

AffineForm AffineForm::Element(int row, double count)
{
    AffineForm f;
    if (count != 0.0)
        f.terms_.push_back({row, count});
    return f;
}

void AffineForm::Add(const AffineForm& other)
{
    constant_ += other.constant_;
    if (other.terms_.empty())
        return;
    if (terms_.empty()) {
        terms_ = other.terms_;
        return;
    }
    // Both term lists are in row order: merge them.
    std::vector<Term> merged;
    merged.reserve(terms_.size() + other.terms_.size());
    auto a = terms_.begin();
    auto b = other.terms_.begin();
    while (a != terms_.end() || b != other.terms_.end()) {
        if (b == other.terms_.end() || (a != terms_.end() && a->row < b->row)) {
            merged.push_back(*a++);
        } else if (a == terms_.end() || b->row < a->row) {
            merged.push_back(*b++);
        } else {
            const double sum = a->count + b->count;
            if (sum != 0.0)
                merged.push_back({a->row, sum});
            ++a;
            ++b;
        }
    }
    terms_ = std::move(merged);
}

void AffineForm::Scale(double k)
{
    constant_ *= k;
    if (k == 0.0) {
        terms_.clear();
        return;
    }
    for (Term& t : terms_)
        t.count *= k;
}

double AffineForm::Evaluate(const ElementTable& table) const
{
    double v = constant_;
    for (const Term& t : terms_)
        v += t.count * Val(table(t.row, kWeightColumn));
    return v;
}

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

CompositionView Describe(const AffineForm& form, const ElementTable& table)
{
    CompositionView view;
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
