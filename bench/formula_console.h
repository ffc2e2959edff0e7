#pragma once
// The console text the window benchmarks load: formulas joined by "+" into
// one line without a blank, or the same bytes in lines of 78 characters and
// their line ends.

#include <cstddef>
#include <string>
#include <string_view>

namespace zelk::bench {

inline std::string FormulaConsole(bool oneLine, std::size_t bytes, std::string_view lineEnd)
{
    const std::string piece = "CuSO4+5H2O+Ca(OH)2+";
    std::string text;
    text.reserve(bytes + 100);
    if (oneLine) {
        while (text.size() < bytes)
            text += piece;
        text.resize(bytes);
        return text;
    }
    std::string line;
    while (line.size() < 78)
        line += piece;
    line.resize(78);
    line += lineEnd;
    while (text.size() < bytes)
        text += line;
    return text;
}

}  // namespace zelk::bench
