#include "elements/element_table.h"

#include <algorithm>
#include <array>

#include "runtime/text.h"

namespace zelk {

static_assert(kMaxElements <= 255, "rows are kept in one byte");

ElementTable::ElementTable() = default;

void ElementTable::Set(int row, int col, std::string text)
{
    cells_.at(row).at(col) = std::move(text);
    stale_ = true;
    ++changes_;
}

namespace {
// The earliest of the rows `others` (ascending) up to count whose symbol is
// `symbol`, with its weight.
template <class Cells>
std::optional<ElementTable::Hit> ScanOthers(const Cells& cells, const std::uint8_t* others, int otherCount,
                                            const double* weights, std::string_view symbol, int count)
{
    for (int i = 0; i < otherCount && others[i] <= count; ++i) {
        if (cells[others[i]][kSymbolColumn] == symbol)
            return ElementTable::Hit{others[i], weights[others[i]]};
    }
    return std::nullopt;
}
}  // namespace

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

std::optional<ElementTable::Hit> ElementTable::FindElsewhere(std::string_view symbol, int count) const
{
    if (stale_) {
        Index();
        return Find(symbol, count);
    }
    // Find has already looked at the usual symbols.
    return ScanOthers(cells_, others_.data(), otherCount_, weights_.data(), symbol, count);
}

}  // namespace zelk
