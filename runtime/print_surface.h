#pragma once
// Where the evaluator's messages go: one line each, until cleared.

#include <string_view>

namespace zelk {

class PrintSurface {
public:
    virtual ~PrintSurface() = default;
    virtual void Print(std::string_view line) = 0;
    virtual void Cls() = 0;
};

}  // namespace zelk
