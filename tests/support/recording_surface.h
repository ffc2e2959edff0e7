#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "runtime/print_surface.h"

namespace zelk::test {

// A print surface that keeps what was printed, for assertions.
class RecordingSurface : public PrintSurface {
public:
    void Print(std::string_view line) override { lines.emplace_back(line); }
    void Cls() override
    {
        lines.clear();
        ++clears;
    }
    std::vector<std::string> lines;
    int clears = 0;
};

}  // namespace zelk::test
