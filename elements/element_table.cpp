#include "elements/element_table.h"

#include <algorithm>

#include "runtime/text.h"

namespace zelk {

static_assert(kMaxElements <= 255, "rows are kept in one byte");

ElementTable::ElementTable() = default;

void ElementTable::Set(int row, int col, std::string text)
{
    cells_.at(row).at(col) = std::move(text);
    stale_ = true;
}

int ElementTable::DirectSlot(std::string_view symbol)
{
    if (symbol.empty() || symbol.size() > 2)
        return -1;
    const int lead = static_cast<unsigned char>(symbol[0]) - 'A';
    if (lead < 0 || lead >= static_cast<int>(kLeads))
        return -1;
    int follow = 0;
    if (symbol.size() == 2) {
        follow = static_cast<unsigned char>(symbol[1]) - 95;  // 96..123 → 1..28
        if (follow < 1 || follow >= static_cast<int>(kFollows))
            return -1;
    }
    return lead * static_cast<int>(kFollows) + follow;
}

void ElementTable::Index() const
{
    direct_.fill(0);
    otherCount_ = 0;
    for (int row = 1; row <= kMaxElements; ++row) {
        const auto& cells = cells_[static_cast<std::size_t>(row)];
        weights_[static_cast<std::size_t>(row)] = Val(cells[3]);
        const int slot = DirectSlot(cells[1]);
        if (slot < 0) {
            others_[static_cast<std::size_t>(otherCount_++)] = static_cast<std::uint8_t>(row);
        } else if (direct_[static_cast<std::size_t>(slot)] == 0) {
            // The earlier of two equal symbols wins.
            direct_[static_cast<std::size_t>(slot)] = static_cast<std::uint8_t>(row);
        }
    }
    stale_ = false;
}

std::optional<ElementTable::Hit> ElementTable::Find(std::string_view symbol, int count) const
{
    count = std::clamp(count, 0, kMaxElements);
    if (stale_)
        Index();
    int row = 0;
    const int slot = DirectSlot(symbol);
    if (slot >= 0) {
        row = direct_[static_cast<std::size_t>(slot)];
    } else {
        for (int i = 0; i < otherCount_ && others_[static_cast<std::size_t>(i)] <= count; ++i) {
            if (cells_[others_[static_cast<std::size_t>(i)]][1] == symbol) {
                row = others_[static_cast<std::size_t>(i)];
                break;
            }
        }
    }
    // The earliest row with the symbol is beyond count: no row 1..count has it.
    if (row == 0 || row > count)
        return std::nullopt;
    return Hit{row, weights_[static_cast<std::size_t>(row)]};
}

}  // namespace zelk
