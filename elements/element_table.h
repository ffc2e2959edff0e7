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
#include <unordered_map>

namespace zelk {

inline constexpr int kMaxElements = 200;
inline constexpr int kElemColumns = 4;
// The columns of a row.
inline constexpr int kSymbolColumn = 1;
inline constexpr int kSecondFieldColumn = 2;  // read from the data file, never used
inline constexpr int kWeightColumn = 3;

class ElementTable {
public:
    const std::string& operator()(int row, int col) const { return cells_.at(row).at(col); }
    void Set(int row, int col, std::string text);

    // First entry among rows 1..count whose symbol equals `symbol` exactly
    // (case-sensitive), with its weight already read as a number. The answer
    // is the same as a linear scan in row order; an index is kept so that a
    // long formula does not pay 200 comparisons a symbol.
    struct Hit {
        int row;
        double weight;
    };
    std::optional<Hit> Find(std::string_view symbol, int count) const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::array<std::array<std::string, kElemColumns>, kMaxElements + 1> cells_{};
    std::uint64_t generation_ = 0;  // bumped by every write, so the index knows it is stale

    mutable std::unordered_map<std::string, Hit, Hash, std::equal_to<>> index_;
    mutable std::uint64_t indexGeneration_ = 0;
    mutable int indexCount_ = -1;
};

}  // namespace zelk
