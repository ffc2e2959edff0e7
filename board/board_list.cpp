/*
 * Builds the element list's text row by row, stopping at kMaxElements even when ElemCount is
 * larger.
 */
#include "board/board_list.h"

namespace zelk {

std::string BoardList(const Common& common)
{
    std::string list;
    for (int i = 1; i <= common.ElemCount && i <= kMaxElements; ++i) {
        list += common.ElemDat(i, kSymbolColumn);
        list += ", ";
    }
    return list;
}

}  // namespace zelk
