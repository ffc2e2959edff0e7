#pragma once
// The composition of a value: every step of the evaluator on element weights
// is linear, so each value it computes can carry, beside its number, an
// affine form c0 + Σ ci·w(i) over the rows i of the element table. From the
// form come the counts of atoms, the mass of each element, its share of the
// mass and the formula in Hill order.

#include <cstddef>
#include <string>
#include <vector>

#include "elements/affine_form.h"
#include "elements/element_table.h"

namespace zelk {

// One element of a composition, as shown in a table.
struct ElementShare {
    std::string symbol;
    double count;
    double mass;     // count × weight
    double percent;  // share of the elements' total mass, 0..100
    int row = 0;     // its row in the element table
};

struct CompositionView {
    bool known = true;                // false: the value has no composition
    std::string hill;                 // "CuH10O9S"; empty when no element
    std::vector<ElementShare> shares; // in Hill order
    double elementMass = 0.0;         // Σ mass of the shares
};

// Hill order: with carbon present, C first, then H, then the other symbols
// alphabetically; without carbon every symbol alphabetically. Elements whose
// count shows as 0 (to 4 decimals) are left out. An unknown form gives a view
// that is not `known`, with nothing in it.
//   CuSO4+5H2O → "CuH10O9S";  (NH4)2SO4 → "H8N2O4S";  NaCl → "ClNa";  O1/2 → "O0.5"
CompositionView Describe(const AffineForm& form, const ElementTable& table);
// The same into `view`, whose storage is used again: a caller that describes
// one value after another (zelk-cli's rows) allocates nothing once it has
// grown to the largest composition.
void Describe(const AffineForm& form, const ElementTable& table, CompositionView& view);

// A count as the Hill formula writes it: up to 4 decimals, trailing zeros and
// a trailing point dropped.  2 → "2";  0.5 → "0.5";  1/3 → "0.3333";  2.00001 → "2"
std::string CountText(double count);
// The same written into `out`, which holds kCountTextCapacity characters;
// returns its length.
inline constexpr std::size_t kCountTextCapacity = 352;  // the longest fixed text of a double, with 4 decimals
std::size_t CountTextTo(char* out, double count);

// A mass as a composition shows it: rounded to single precision (the
// precision of every result) and written with 7 significant digits, as
// StrShown writes results, without the blank of the sign.
//   18.015 → "18.015";  1/3 → "0.3333333";  -2.5 → "-2.5"
std::string MassText(double mass);

// A mass percent with 2 decimals.  11.19 → "11.19";  100 → "100.00"
std::string PercentText(double percent);

}  // namespace zelk
