/*
 * Does arithmetic on a constant plus counted table rows, held as a list sorted by row without zero
 * counts. The operations rely on that order and restore it, along with the absence of zeros.
 * Arithmetic on numbers closes with CheckFinite, which replaces a form that left double range by
 * the unknown one; the early returns then keep it unknown. Weights come in only at Evaluate.
 */
#include "elements/affine_form.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "runtime/text.h"

namespace zelk {
namespace {
// Up to this many terms are added into a form in place; longer lists are merged.
constexpr std::size_t kFewTerms = 4;
}  // namespace

AffineForm AffineForm::Constant(double c0)
{
    AffineForm f;
    f.constant_ = c0;
    f.CheckFinite();
    return f;
}

AffineForm AffineForm::Element(int row, double count)
{
    AffineForm f;
    if (count != 0.0)
        f.terms_.push_back({row, count});
    f.CheckFinite();
    return f;
}

AffineForm AffineForm::Unknown()
{
    AffineForm f;
    f.known_ = false;
    return f;
}

void AffineForm::CheckFinite()
{
    bool finite = std::isfinite(constant_);
    for (const Term& t : terms_)
        finite = finite && std::isfinite(t.count);
    // Assigning a new form also resets the constant and drops the terms, so two unknown forms
    // compare equal and HoldsElements is false for them.
    if (!finite)
        *this = Unknown();
}

void AffineForm::Add(const AffineForm& other)
{
    if (!known_)
        return;
    if (!other.known_) {
        *this = Unknown();
        return;
    }
    constant_ += other.constant_;
    if (terms_.empty()) {
        terms_ = other.terms_;
    } else if (other.terms_.size() <= kFewTerms) {
        // A few terms (usually one element) go in where they belong, without
        // a new list.
        auto at = terms_.begin();
        for (const Term& t : other.terms_) {
            // The other list ascends too, so each search can start where the last one ended.
            // Insert and erase may invalidate `at`, hence it is renewed from their results. Adding
            // {8: -1} to {1: 2, 8: 1} brings row 8 to 0 and leaves {1: 2}.
            at = std::lower_bound(at, terms_.end(), t.row, [](const Term& a, int row) { return a.row < row; });
            if (at != terms_.end() && at->row == t.row) {
                at->count += t.count;
                if (at->count == 0.0)
                    at = terms_.erase(at);
            } else {
                at = terms_.insert(at, t) + 1;
            }
        }
    } else {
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
    CheckFinite();
}

void AffineForm::Scale(double k)
{
    if (!known_)
        return;
    constant_ *= k;
    for (Term& t : terms_)
        t.count *= k;
    // A factor of 0, or a count too small for double precision, comes to 0.
    std::erase_if(terms_, [](const Term& t) { return t.count == 0.0; });
    CheckFinite();
}

void AffineForm::Divide(double k)
{
    if (!known_)
        return;
    // A zero k needs no test of its own: the constant becomes infinite, or NaN for 0 / 0, and
    // CheckFinite then makes the form unknown.
    constant_ /= k;
    for (Term& t : terms_)
        t.count /= k;
    std::erase_if(terms_, [](const Term& t) { return t.count == 0.0; });
    CheckFinite();
}

void AffineForm::AddConstant(double c)
{
    if (!known_)
        return;
    constant_ += c;
    CheckFinite();
}

double AffineForm::Evaluate(const ElementTable& table) const
{
    if (!known_)
        return 0.0;
    // Terms are added in row order, so the last digits may differ from a value summed in another
    // order.
    double v = constant_;
    for (const Term& t : terms_)
        v += t.count * Val(table(t.row, kWeightColumn));
    return v;
}

}  // namespace zelk
