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
// `symbol`, with its weight. Kept out of line: the direct look-up then needs
// no saved registers.
template <class Cells>
[[gnu::noinline]] std::optional<ElementTable::Hit> ScanOthers(const Cells& cells, const std::uint8_t* others,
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

std::optional<ElementTable::Hit> ElementTable::Find(std::string_view symbol, int count) const
{
    if (stale_) {
        // Out of line, so that the usual look-up below saves no registers.
        constexpr auto indexThenFind = [](const ElementTable& t, std::string_view sym, int n)
                                           __attribute__((noinline)) -> std::optional<Hit> {
            t.Index();
            return t.Find(sym, n);
        };
        return indexThenFind(*this, symbol, count);
    }
    const int slot = DirectSlot(symbol);
    if (slot < 0)
        return ScanOthers(cells_, others_.data(), otherCount_, weights_.data(), symbol, count);
    // The earliest row with the symbol is beyond count: no row 1..count has
    // it. Rows are 1..kMaxElements, so this also holds for a count outside
    // 0..kMaxElements.
    const int row = direct_[static_cast<std::size_t>(slot)];
    if (row == 0 || row > count)
        return std::nullopt;
    return Hit{row, weights_[static_cast<std::size_t>(row)]};
}

}  // namespace zelk
