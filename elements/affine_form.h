#pragma once
// An affine form over the rows of the element table: c0 + Σ ci·w(i). Every
// step of the evaluator on element weights is linear, so each value it
// computes can carry such a form beside its number; the form is the value's
// composition (how many atoms of each element it holds).

#include <vector>

#include "elements/element_table.h"

namespace zelk {

// c0 + Σ count·w(row), the terms in increasing row order, no zero counts.
// A form can also be unknown: the value it belongs to has no composition
// (it was computed with another element table, or a count left double
// range). An unknown form stays unknown through every operation; only a new
// form put in its place replaces it.
class AffineForm {
public:
    struct Term {
        int row;
        double count;
        friend bool operator==(const Term&, const Term&) = default;
    };

    AffineForm() = default;  // the constant 0
    static AffineForm Constant(double c0);
    static AffineForm Element(int row, double count = 1.0);
    static AffineForm Unknown();

    bool known() const { return known_; }
    double constant() const { return constant_; }
    const std::vector<Term>& terms() const { return terms_; }
    bool HoldsElements() const { return !terms_.empty(); }

    // this + other, term by term.
    void Add(const AffineForm& other);
    // this × k, this / k: the constant and every count.
    void Scale(double k);
    void Divide(double k);
    void AddConstant(double c);

    // c0 + Σ count·w(row), in double precision, with the weights of `table`
    // (a row's weight as the evaluator reads it). 0 for an unknown form.
    double Evaluate(const ElementTable& table) const;

    friend bool operator==(const AffineForm&, const AffineForm&) = default;

private:
    // A constant or a count that is not finite makes the form unknown.
    void CheckFinite();

    bool known_ = true;
    double constant_ = 0.0;
    std::vector<Term> terms_;
};

}  // namespace zelk
