#pragma once
// The part of console line entry that turns CurLine into a result: shared by
// the window, the command-line front end and the tests.

#include <string>

#include "common/shared.h"
#include "runtime/print_surface.h"

namespace zelk {

// Evaluates common.CurLine with LastValue as the running value, stores the
// result into LastValue (a line whose top-level part stopped on a fault
// gives 0) and returns the stored value.
float EvaluateCurLine(Common& common, PrintSurface& surface);

// The line the console appends after a formula: "= " and the number text.
//   18.015 → "=  18.015";  -2.5 → "= -2.5";  0 → "=  0"
std::string ResultLine(float value);

}  // namespace zelk
