#pragma once
// The element table: a fixed grid of text cells, rows 0..200 and columns 0..3.
// Row i (1..200) holds a symbol in column 1, a second field nothing reads in
// column 2 and the atomic weight as text in column 3. Row 0 and column 0 are
// never used. Only the data-file reader writes it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

inline constexpr int kMaxElements = 200;
inline constexpr int kElemColumns = 4;
// The columns of a row.
inline constexpr int kSymbolColumn = 1;
inline constexpr int kSecondFieldColumn = 2;  // read from the data file, never used
inline constexpr int kWeightColumn = 3;

class ElementTable {
public:
    // Defined out of line: clang 14 crashes on the implicit one of this class.
    ElementTable();

    const std::string& operator()(int row, int col) const { return cells_.at(row).at(col); }
    void Set(int row, int col, std::string text);
    // How many Sets this table (or the one it was copied from) has had: two
    // copies with the same count hold the same cells, so a copy can tell
    // cheaply whether the table changed since it was made.
    std::uint64_t Changes() const { return changes_; }

    // First entry among rows 1..count whose symbol equals `symbol` exactly
    // (case-sensitive), with its weight already read as a number. The answer
    // is the same as a linear scan in row order. The usual symbols (a capital
    // letter, optionally followed by one ClsLower character) are found in a
    // table indexed by their characters, filled on the first look-up after a
    // change; any other symbol a data file may hold by a scan of the rows
    // that have such symbols. Allocates nothing.
    struct Hit {
        int row;
        double weight;
    };
    // Inline: the evaluator looks up every symbol of a line.
    std::optional<Hit> Find(std::string_view symbol, int count) const
    {
        const int slot = stale_ ? -1 : DirectSlot(symbol);
        if (slot < 0)
            return FindElsewhere(symbol, count);
        // The earliest row with the symbol is beyond count: no row 1..count
        // has it. Rows are 1..kMaxElements, so this also holds for a count
        // outside 0..kMaxElements.
        const int row = direct_[static_cast<std::size_t>(slot)];
        if (row == 0 || row > count)
            return std::nullopt;
        return Hit{row, weights_[static_cast<std::size_t>(row)]};
    }

    // The weight of row `row` (1..kMaxElements), Val of its weight cell, as
    // Find gives it, without reading the text again.
    double Weight(int row) const
    {
        if (stale_)
            Index();
        return weights_.at(static_cast<std::size_t>(row));
    }

private:
    // Direct slots: 26 capitals, each alone or followed by one of the codes
    // 96..123 (` a-z {), the second as 1..28 and none as 0.
    static constexpr std::size_t kLeads = 26;
    static constexpr std::size_t kFollows = 1 + 28;
    // The direct slot of a usual symbol, -1 for any other.
    //   "H" → 7 × 29;  "Na" → 13 × 29 + 2;  "Uuo", "h", "H2" → -1
    static int DirectSlot(std::string_view symbol)
    {
        if (symbol.size() - 1 > 1)  // sizes 0 and above 2 both wrap to 1 or more
            return -1;
        const unsigned lead = static_cast<unsigned char>(symbol[0]) - unsigned{'A'};
        unsigned follow = 0;
        if (symbol.size() == 2) {
            const unsigned second = static_cast<unsigned char>(symbol[1]) - 96U;  // ` a-z { are 0..27
            if (second >= kFollows - 1)
                return -1;
            follow = second + 1;
        }
        if (lead >= kLeads)
            return -1;
        return static_cast<int>(lead * kFollows + follow);
    }
    void Index() const;
    // A look-up that is not a direct one: the index is stale (it is
    // rebuilt first), or the symbol is not a usual one (the rows with other
    // symbols are scanned).
    std::optional<Hit> FindElsewhere(std::string_view symbol, int count) const;

    std::array<std::array<std::string, kElemColumns>, kMaxElements + 1> cells_{};
    std::uint64_t changes_ = 0;

    // Built from cells_ by Index(), for all rows; stale after any Set.
    mutable bool stale_ = true;
    mutable std::array<std::uint8_t, kLeads * kFollows> direct_{};  // earliest row with that symbol, 0 if none
    mutable std::array<std::uint8_t, kMaxElements> others_{};       // rows with other symbols, ascending
    mutable int otherCount_ = 0;
    mutable std::array<double, kMaxElements + 1> weights_{};        // Val of column 3, by row
};

}  // namespace zelk
