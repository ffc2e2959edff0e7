#pragma once
// The text of the element list: each symbol of rows 1..ElemCount followed by
// ", ", in table order, as stored.  H, He, Li → "H, He, Li, "; no rows → "".

#include <string>

#include "common/shared.h"

namespace zelk {

std::string BoardList(const Common& common);

}  // namespace zelk
