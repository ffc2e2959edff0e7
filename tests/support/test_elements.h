#pragma once
// A small element table for tests, with the weight texts of the shipped file.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/shared.h"
#include "elements/element_table.h"
#include "runtime/text.h"

namespace zelk::test {

inline const std::vector<std::pair<std::string, std::string>>& SampleElements()
{
    static const std::vector<std::pair<std::string, std::string>> rows = {
        {"H", "1.0080"}, {"C", "12.011"}, {"N", "14.007"}, {"O", "15.999"}, {"Na", "22.990"},
        {"S", "32.06"},  {"Cl", "35.45"}, {"Ca", "40.078"}, {"Cu", "63.546"},
    };
    return rows;
}

inline int Fill(ElementTable& table, const std::vector<std::pair<std::string, std::string>>& rows)
{
    int i = 0;
    for (const auto& [symbol, weight] : rows) {
        ++i;
        table.Set(i, 1, symbol);
        table.Set(i, 2, std::to_string(i));
        table.Set(i, 3, weight);
    }
    return i;
}

// Puts the rows into the shared element table and counts them in.
inline void Fill(Common& common, const std::vector<std::pair<std::string, std::string>>& rows)
{
    common.ElemCount = static_cast<std::int16_t>(Fill(common.ElemDat, rows));
}

// The weight of a sample element as the evaluator reads it.
inline double W(const std::string& symbol)
{
    for (const auto& [s, w] : SampleElements()) {
        if (s == symbol)
            return Val(w);
    }
    return 0;
}

// A store into the single-precision running value.
inline double F(double v) { return static_cast<double>(static_cast<float>(v)); }

}  // namespace zelk::test
