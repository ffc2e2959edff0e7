// Speed of the evaluator and the element data reader.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/shared.h"
#include "console/line_entry.h"
#include "elements/loaddat.h"
#include "formula/engine.h"
#include "tests/support/null_console.h"

namespace {

using zelk::test::QuietSurface;

zelk::Common& Loaded()
{
    static zelk::Common common;
    static bool done = false;
    if (!done) {
        QuietSurface s;
        common.ElemCount = static_cast<std::int16_t>(
            zelk::LoadDat(std::string(ZELK_SOURCE_DIR) + "/MW.DAT", common.ElemDat, s).value_or(0));
        done = true;
    }
    return common;
}

void BM_TypicalLines(benchmark::State& state)
{
    zelk::Common& c = Loaded();
    QuietSurface s;
    const std::vector<std::string> lines = {"H2O", "CuSO4+5H2O", "Ca(OH)2", "(NH4)2SO4", "C6H12O6",
                                            "K4[Fe(CN)6]", "*2", "2H2O+NaCl", "Al2(SO4)3+18H2O", "C2H5OH"};
    std::size_t i = 0;
    for (auto _ : state) {
        float v = 0;
        benchmark::DoNotOptimize(zelk::Engine(lines[i], v, {c.ElemDat, c.ElemCount}, s));
        i = (i + 1) % lines.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_TypicalLines);

void BM_LongLine(benchmark::State& state)
{
    zelk::Common& c = Loaded();
    QuietSurface s;
    std::string line;
    while (line.size() < static_cast<std::size_t>(state.range(0)))
        line += "CuSO4";
    for (auto _ : state) {
        float v = 0;
        benchmark::DoNotOptimize(zelk::Engine(line, v, {c.ElemDat, c.ElemCount}, s));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_LongLine)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

void BM_DeepNesting(benchmark::State& state)
{
    zelk::Common& c = Loaded();
    QuietSurface s;
    auto depth = static_cast<std::size_t>(state.range(0));
    std::string line = std::string(depth, '(') + "H2O" + std::string(depth, ')');
    for (auto _ : state) {
        float v = 0;
        benchmark::DoNotOptimize(zelk::Engine(line, v, {c.ElemDat, c.ElemCount}, s));
    }
}
BENCHMARK(BM_DeepNesting)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LoadDat(benchmark::State& state)
{
    QuietSurface s;
    zelk::ElementTable table;
    const std::string path = std::string(ZELK_SOURCE_DIR) + "/MW.DAT";
    for (auto _ : state)
        benchmark::DoNotOptimize(zelk::LoadDat(path, table, s));
}
BENCHMARK(BM_LoadDat)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
