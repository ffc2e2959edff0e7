#pragma once
// The part of console line entry that turns CurLine into a result: shared by
// the window, the command-line front end and the tests.

#include <cstddef>
#include <string>

#include "common/shared.h"
#include "runtime/print_surface.h"
#include "runtime/text.h"

namespace zelk {

// Evaluates common.CurLine with LastValue as the running value, stores the
// result into LastValue (a line whose top-level part stopped on a fault
// gives 0) and returns the stored value.
float EvaluateCurLine(Common& common, PrintSurface& surface);

// The line the console appends after a formula: "= " and the number text.
//   18.015 → "=  18.015";  -2.5 → "= -2.5";  0 → "=  0"
std::string ResultLine(float value);

// The same line written into `out`, which must hold kResultLineCapacity
// characters; returns its length. Allocates nothing, so a caller can append
// results to a buffer it keeps.
inline constexpr std::size_t kResultLineCapacity = 2 + kStrCapacity;
std::size_t ResultLineTo(char* out, float value);

}  // namespace zelk
