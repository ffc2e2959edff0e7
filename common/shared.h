#pragma once
// The variables every part of Zelk shares for the whole run.

#include <cstdint>
#include <string>

#include "elements/affine_form.h"
#include "elements/element_table.h"

namespace zelk {

struct Common {
    ElementTable ElemDat;       // symbols and weights, written only by LoadDat
    std::int16_t ElemCount = 0; // valid rows of ElemDat: 1..ElemCount (0..200)
    float LastValue = 0.0F;     // the previous result; single precision on purpose
    // The composition of LastValue, in memory only. Line entry works it out
    // only while KeepComposition is set (the composition window; zelk-cli
    // when its output shows compositions); otherwise, and after another
    // element table was loaded, it is AffineForm::Unknown(): no composition.
    bool KeepComposition = false;
    AffineForm LastComposition;  // the constant 0 at start, as LastValue
    std::string CurLine;        // the line being processed
};

}  // namespace zelk
