#pragma once
// The variables every part of Zelk shares for the whole run.

#include <cstdint>
#include <string>

#include "elements/element_table.h"

namespace zelk {

struct Common {
    ElementTable ElemDat;       // symbols and weights, written only by LoadDat
    std::int16_t ElemCount = 0; // valid rows of ElemDat: 1..ElemCount (0..200)
    float LastValue = 0.0F;     // the previous result; single precision on purpose
    std::string CurLine;        // the line being processed
};

}  // namespace zelk
