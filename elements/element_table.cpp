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
constexpr std::uint8_t kNoSlot = 0xFF;

// The part of a direct slot each byte gives as a symbol's first character
// (the capitals, 0..25) and as its second (the codes 96..123, 1..28);
// kNoSlot for any other byte.
constexpr auto kLeadOf = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<std::size_t>(c)] = c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c - 'A') : kNoSlot;
    return t;
}();
constexpr auto kFollowOf = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<std::size_t>(c)] = c >= 96 && c <= 123 ? static_cast<std::uint8_t>(c - 95) : kNoSlot;
    return t;
}();
// The earliest of the rows `others` (ascending) up to count whose symbol is
// `symbol`, with its weight.
template <class Cells>
std::optional<ElementTable::Hit> ScanOthers(const Cells& cells, const std::uint8_t* others,
                                                              int otherCount, const double* weights,
                                                              std::string_view symbol, int count)
{
    for (int i = 0; i < otherCount && others[i] <= count; ++i) {
        if (cells[others[i]][kSymbolColumn] == symbol)
            return ElementTable::Hit{others[i], weights[others[i]]};
    }
    return std::nullopt;
}
}  // namespace

int ElementTable::DirectSlot(std::string_view symbol)
{
    // Sizes 0 and above 2 both wrap to 1 or more here.
    if (symbol.size() - 1 > 1)
        return -1;
    const std::uint8_t lead = kLeadOf[static_cast<unsigned char>(symbol[0])];
    const std::uint8_t follow = symbol.size() == 2 ? kFollowOf[static_cast<unsigned char>(symbol[1])] : 0;
    if (lead == kNoSlot || follow == kNoSlot)
        return -1;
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
