#pragma once
// A second evaluator, for tests only: the recursive rules written down as
// directly as possible, one nested C++ call per nested evaluation. It is the
// oracle the real evaluator is compared with on short lines.

#include <optional>
#include <string>

#include "elements/element_table.h"
#include "runtime/print_surface.h"

namespace zelk::test {

std::optional<double> LiteralEngine(std::string text, float& running, const ElementTable& table, int count,
                                    PrintSurface& surface);

}  // namespace zelk::test
