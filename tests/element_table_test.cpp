// Element look-up against the plain linear scan it replaces.

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "elements/element_table.h"
#include "runtime/text.h"

using namespace zelk;
using namespace std::string_literals;

namespace {

// The rule as written: rows 1..count in order, the first equal symbol wins.
std::optional<ElementTable::Hit> Scan(const ElementTable& table, std::string_view symbol, int count)
{
    for (int row = 1; row <= std::min(count, kMaxElements); ++row) {
        if (table(row, 1) == symbol)
            return ElementTable::Hit{row, Val(table(row, 3))};
    }
    return std::nullopt;
}

// Symbols a formula reads and symbols only a data file can hold: empty,
// long, lowercase first, bytes outside ASCII, a NUL inside, the codes just
// outside the ClsLower range.
const std::vector<std::string>& Symbols()
{
    static const std::vector<std::string> symbols = {
        "H", "He", "Hx", "H`", "H{", "H_", "H|", "Ha", "Hz", "O", "A", "Z", "Zz", "Z{", "A`", "@", "[", "@a",
        "Uuo", "Uu", "Cl", "C", "c", "cl", "", " ", "H ", "\xC3\xA9", "\xC3", "H\xC3\xA9", "H\0x"s, "\0"s, "H\0"s};
    return symbols;
}

}  // namespace

TEST(ElementTable, find_agrees_with_a_linear_scan_of_rows_1_to_count)
{
    std::mt19937 rng(5150);
    const auto& symbols = Symbols();
    for (int round = 0; round < 300 && !HasFatalFailure(); ++round) {
        ElementTable table;
        const int rows = static_cast<int>(rng() % (kMaxElements + 1));
        for (int row = 1; row <= rows; ++row) {
            table.Set(row, 1, symbols[rng() % symbols.size()]);
            table.Set(row, 3, std::to_string(row) + ".5");
        }
        // A change after a look-up must be seen by the next one.
        for (int change = 0; change < 3; ++change) {
            for (int count : {-1, 0, 1, rows / 2, rows, rows + 1, kMaxElements, kMaxElements + 5}) {
                for (const std::string& s : symbols) {
                    auto want = Scan(table, s, count);
                    auto got = table.Find(s, count);
                    ASSERT_EQ(got.has_value(), want.has_value()) << "symbol \"" << s << "\" count " << count;
                    if (got) {
                        ASSERT_EQ(got->row, want->row) << "symbol \"" << s << "\" count " << count;
                        ASSERT_EQ(std::bit_cast<std::uint64_t>(got->weight), std::bit_cast<std::uint64_t>(want->weight));
                    }
                }
            }
            const int row = 1 + static_cast<int>(rng() % kMaxElements);
            table.Set(row, 1 + 2 * static_cast<int>(rng() % 2), symbols[rng() % symbols.size()]);
        }
    }
}

TEST(ElementTable, earlier_of_two_equal_symbols_wins_and_later_rows_need_count)
{
    ElementTable table;
    table.Set(1, 1, "Na");
    table.Set(1, 3, "22.990");
    table.Set(2, 1, "H");
    table.Set(2, 3, "1.0080");
    table.Set(3, 1, "Na");
    table.Set(3, 3, "99");
    table.Set(4, 1, "Uuo");
    table.Set(4, 3, "294");
    table.Set(5, 1, "Uuo");
    table.Set(5, 3, "1");
    EXPECT_EQ(table.Find("Na", 3)->row, 1);
    EXPECT_EQ(table.Find("Na", 3)->weight, 22.99);
    EXPECT_EQ(table.Find("Uuo", 5)->row, 4);
    EXPECT_FALSE(table.Find("Uuo", 3).has_value());
    EXPECT_FALSE(table.Find("H", 1).has_value());
    EXPECT_EQ(table.Find("H", 2)->weight, 1.008);
    // Renaming the first Na uncovers the second one.
    table.Set(1, 1, "Ne");
    EXPECT_EQ(table.Find("Na", 3)->row, 3);
    EXPECT_EQ(table.Find("Ne", 3)->row, 1);
    // A new weight text is read again.
    table.Set(3, 3, "7");
    EXPECT_EQ(table.Find("Na", 3)->weight, 7.0);
}
