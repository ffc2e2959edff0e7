#include "elements/element_table.h"

#include <algorithm>

#include "runtime/text.h"

namespace zelk {

void ElementTable::Set(int row, int col, std::string text)
{
    cells_.at(row).at(col) = std::move(text);
    ++generation_;
}

std::optional<ElementTable::Hit> ElementTable::Find(std::string_view symbol, int count) const
{
    count = std::clamp(count, 0, kMaxElements);
    if (indexCount_ != count || indexGeneration_ != generation_) {
        index_.clear();
        for (int row = 1; row <= count; ++row) {
            // try_emplace keeps the earlier row when a symbol repeats.
            index_.try_emplace(cells_[row][1], Hit{row, Val(cells_[row][3])});
        }
        indexCount_ = count;
        indexGeneration_ = generation_;
    }
    auto it = index_.find(symbol);
    if (it == index_.end())
        return std::nullopt;
    return it->second;
}

}  // namespace zelk
