#include "formula/tokens.h"

#include "runtime/text.h"

namespace zelk::detail {

// Out of line, so that the inline readers stay small and the header needs no Val.
double RunValue(std::string_view run) { return Val(run); }

}  // namespace zelk::detail
