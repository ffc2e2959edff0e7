#pragma once
// A console that shows nothing and does nothing: a print surface that drops
// every line and command actions that are all no-ops, for fuzzers, helper
// programs and benchmarks that only need the core to run.

#include <string>
#include <string_view>

#include "console/commands.h"
#include "runtime/print_surface.h"

namespace zelk::test {

class QuietSurface : public PrintSurface {
public:
    void Print(std::string_view /*line*/) override {}
    void Cls() override {}
};

class NoCommandActions : public CommandActions {
public:
    void Help() override {}
    void ClearConsole() override {}
    void ResumeConsole() override {}
    void ShowElementList() override {}
    void ShowHomePage() override {}
    void StartProgram(const std::string& /*commandLine*/) override {}
    void ElementsReloaded() override {}
};

}  // namespace zelk::test
