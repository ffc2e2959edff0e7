// Speed of the evaluator, the number text and the element data reader.
//
// Evaluator per line: plain formulas, hydrates ("+" terms), random lines of
// both kinds, deeply nested groups and long flat lines, with an evaluator
// kept from line to line and without one; the same with the
// composition carried; the text of a result; the result line as zelk-cli
// builds it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/shared.h"
#include "console/line_entry.h"
#include "elements/loaddat.h"
#include "formula/engine.h"
#include "runtime/data_dir.h"
#include "runtime/text.h"
#include "tests/support/null_console.h"

namespace {

using NullSurface = zelk::test::QuietSurface;

// The shipped element data file, found as the programs find it (the build
// lays out share/zelk beside bench/ as an install does).
std::string ShippedElements()
{
    return zelk::FindDataFile("MW.DAT").value_or("MW.DAT");
}

zelk::Common& Loaded()
{
    static zelk::Common common;
    static bool done = false;
    if (!done) {
        NullSurface s;
        common.ElemCount = static_cast<std::int16_t>(
            zelk::LoadDat(ShippedElements(), common.ElemDat, s).value_or(0));
        done = true;
    }
    return common;
}

// Evaluates the lines in turn, one per iteration, each from a running value
// of 0; with `evaluator`, the storage of long lines is kept in it from line
// to line, as a session keeps it, and without one each long line makes its
// own.
void EvaluateLines(benchmark::State& state, const std::vector<std::string>& lines,
                   zelk::Evaluator* evaluator = nullptr)
{
    zelk::Common& c = Loaded();
    NullSurface s;
    std::size_t i = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        float v = 0;
        if (evaluator != nullptr)
            benchmark::DoNotOptimize(zelk::Engine(lines[i], v, {c.ElemDat, c.ElemCount}, s, *evaluator));
        else
            benchmark::DoNotOptimize(zelk::Engine(lines[i], v, {c.ElemDat, c.ElemCount}, s));
        bytes += lines[i].size();
        i = (i + 1) % lines.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The same with the composition carried (and, with `reach`, the first
// unread byte noted), as the composition window and zelk-cli's tsv and json
// output ask for it, with an evaluator kept from line to line (`kept`) or
// without one. Each line starts from the form of 0.
void EvaluateLinesTraced(benchmark::State& state, const std::vector<std::string>& lines, bool composition,
                         bool reach, bool kept = true)
{
    zelk::Common& c = Loaded();
    NullSurface s;
    std::size_t i = 0;
    std::size_t bytes = 0;
    zelk::EngineTrace trace;
    trace.composition = composition;
    trace.reach = reach;
    zelk::Evaluator evaluator;
    for (auto _ : state) {
        float v = 0;
        trace.form = zelk::AffineForm();
        if (kept)
            benchmark::DoNotOptimize(zelk::Engine(lines[i], v, {c.ElemDat, c.ElemCount}, s, trace, evaluator));
        else
            benchmark::DoNotOptimize(zelk::Engine(lines[i], v, {c.ElemDat, c.ElemCount}, s, trace));
        bytes += lines[i].size();
        i = (i + 1) % lines.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

const std::vector<std::string> kTypical = {"H2O", "CuSO4+5H2O", "Ca(OH)2", "(NH4)2SO4", "C6H12O6", "K4[Fe(CN)6]",
                                           "*2", "2H2O+NaCl", "Al2(SO4)3+18H2O", "C2H5OH"};

void BM_TypicalLinesComposition(benchmark::State& state) { EvaluateLinesTraced(state, kTypical, true, false); }
BENCHMARK(BM_TypicalLinesComposition);

void BM_TypicalLinesCompositionOwnStorage(benchmark::State& state)
{
    EvaluateLinesTraced(state, kTypical, true, false, false);
}
BENCHMARK(BM_TypicalLinesCompositionOwnStorage);

void BM_TypicalLinesReach(benchmark::State& state) { EvaluateLinesTraced(state, kTypical, false, true); }
BENCHMARK(BM_TypicalLinesReach);

void BM_TypicalLinesCompositionAndReach(benchmark::State& state) { EvaluateLinesTraced(state, kTypical, true, true); }
BENCHMARK(BM_TypicalLinesCompositionAndReach);

void BM_LongLineComposition(benchmark::State& state)
{
    std::string line;
    while (line.size() < static_cast<std::size_t>(state.range(0)))
        line += line.size() % 50 == 45 ? "+5H2O" : "CuSO4";
    EvaluateLinesTraced(state, {line}, true, false);
}
BENCHMARK(BM_LongLineComposition)->Arg(200)->Arg(5000)->Unit(benchmark::kMicrosecond);
void BM_LongLineCompositionOwnStorage(benchmark::State& state)
{
    std::string line;
    while (line.size() < static_cast<std::size_t>(state.range(0)))
        line += line.size() % 50 == 45 ? "+5H2O" : "CuSO4";
    EvaluateLinesTraced(state, {line}, true, false, false);
}
BENCHMARK(BM_LongLineCompositionOwnStorage)->Arg(200)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_TypicalLines(benchmark::State& state)
{
    EvaluateLines(state, {"H2O", "CuSO4+5H2O", "Ca(OH)2", "(NH4)2SO4", "C6H12O6", "K4[Fe(CN)6]", "*2",
                          "2H2O+NaCl", "Al2(SO4)3+18H2O", "C2H5OH"});
}
BENCHMARK(BM_TypicalLines);

void BM_PlainLines(benchmark::State& state)
{
    EvaluateLines(state, {"H2O", "NaCl", "C6H12O6", "C2H5OH", "CH3COOH", "KMnO4", "H2SO4", "C12H22O11"});
}
BENCHMARK(BM_PlainLines);

void BM_HydrateLines(benchmark::State& state)
{
    EvaluateLines(state, {"CuSO4+5H2O", "2H2O+NaCl", "Al2(SO4)3+18H2O", "MgSO4+7H2O", "Na2CO3+10H2O",
                          "CaCl2+2H2O"});
}
BENCHMARK(BM_HydrateLines);

// Seeded random formulas of the kind bench/make_corpus.py writes (symbols
// with and without counts, at most one group, now and then a coefficient;
// with `hydrates`, most of them followed by a water term). The few lines
// above repeat, so the processor learns their every branch; these do not,
// as a chemist's file does not, and they cost what a line of zelk-cli's
// input costs.
std::vector<std::string> RandomFormulas(bool hydrates)
{
    static const char* const kCommon[] = {"H", "C", "O", "N", "S", "P", "Cl", "Na", "K", "Ca", "Mg", "Fe", "Cu", "Zn",
                                          "Al", "Si"};
    static const char* const kOther[] = {"He", "Li", "Be", "B", "F", "Ne", "Ar", "Ti", "V", "Cr", "Mn", "Co", "Ni",
                                         "Br", "Ag", "Sn", "I", "Ba", "Pt", "Au", "Hg", "Pb", "U", "Se"};
    static const char* const kWaters[] = {"H2O", "5H2O", "10H2O", "18H2O", "7H2O", "1/2H2O", "3H2O", "6H2O"};
    std::mt19937 rng(hydrates ? 7 : 3);
    const auto below = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
    const auto element = [&] {
        std::string e = below(100) < 85 ? kCommon[below(std::size(kCommon))] : kOther[below(std::size(kOther))];
        const unsigned kind = below(100);
        if (kind >= 90)
            e += std::to_string(13 + below(48));
        else if (kind >= 45)
            e += std::to_string(2 + below(11));
        return e;
    };
    std::vector<std::string> lines;
    while (lines.size() < 100'000) {
        std::string line;
        if (below(100) < 8)
            line = std::to_string(2 + below(8));
        bool grouped = false;
        for (unsigned parts = 1 + below(4); parts > 0; --parts) {
            if (!grouped && below(100) < 15) {
                grouped = true;
                line += "(";
                for (unsigned n = 1 + below(3); n > 0; --n)
                    line += element();
                line += ')';
                line += std::to_string(2 + below(5));
            } else {
                line += element();
            }
        }
        if (hydrates && below(100) < 80)
            line += std::string("+") + kWaters[below(std::size(kWaters))];
        lines.push_back(std::move(line));
    }
    return lines;
}

void BM_RandomPlainLines(benchmark::State& state)
{
    static const std::vector<std::string> lines = RandomFormulas(false);
    EvaluateLines(state, lines);
}
BENCHMARK(BM_RandomPlainLines);

void BM_RandomHydrateLines(benchmark::State& state)
{
    static const std::vector<std::string> lines = RandomFormulas(true);
    EvaluateLines(state, lines);
}
BENCHMARK(BM_RandomHydrateLines);

// Groups nested `depth` deep around one formula, each with a count.
void BM_DeepLine(benchmark::State& state)
{
    auto depth = static_cast<std::size_t>(state.range(0));
    std::string line = std::string(depth, '(') + "H2O";
    for (std::size_t i = 0; i < depth; ++i)
        line += ")2";
    EvaluateLines(state, {line});
}
BENCHMARK(BM_DeepLine)->Arg(8)->Arg(64);

void BM_DeepNesting(benchmark::State& state)
{
    auto depth = static_cast<std::size_t>(state.range(0));
    EvaluateLines(state, {std::string(depth, '(') + "H2O" + std::string(depth, ')')});
}
BENCHMARK(BM_DeepNesting)->Arg(100000)->Unit(benchmark::kMillisecond);

// A flat line of at least `range` characters: a formula and, every so
// often, a hydrate term, so that both the "+" search and the elements count.
void BM_LongLine(benchmark::State& state)
{
    std::string line;
    while (line.size() < static_cast<std::size_t>(state.range(0)))
        line += line.size() % 50 == 45 ? "+5H2O" : "CuSO4";
    EvaluateLines(state, {line});
}
BENCHMARK(BM_LongLine)->Arg(200)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongLine)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// The same with an evaluator kept from line to line: what making the
// storage of a long line costs when nobody keeps it. (A line of up to 256
// bytes needs no storage, and so costs the same with an evaluator or without.)
void BM_LongLineKeptEvaluator(benchmark::State& state)
{
    std::string line;
    while (line.size() < static_cast<std::size_t>(state.range(0)))
        line += line.size() % 50 == 45 ? "+5H2O" : "CuSO4";
    zelk::Evaluator evaluator;
    EvaluateLines(state, {line}, &evaluator);
}
BENCHMARK(BM_LongLineKeptEvaluator)->Arg(200)->Arg(300)->Arg(5000)->Arg(64 << 10)->Unit(benchmark::kMicrosecond);
void BM_LongLineOwnStorage(benchmark::State& state)
{
    std::string line;
    while (line.size() < static_cast<std::size_t>(state.range(0)))
        line += line.size() % 50 == 45 ? "+5H2O" : "CuSO4";
    EvaluateLines(state, {line});
}
BENCHMARK(BM_LongLineOwnStorage)->Arg(200)->Arg(300)->Arg(5000)->Arg(64 << 10)->Unit(benchmark::kMicrosecond);

// Single-precision values as results hold them: formula weights, small
// fractions, and arbitrary finite bit patterns.
const std::vector<float>& Results()
{
    static const std::vector<float> values = [] {
        std::vector<float> v = {18.015F, 58.44F, 249.677F, 0.5F, -2.5F, 1.0F / 3.0F, 100.0F, 342.3F, 0.0F};
        std::mt19937 rng(12345);
        while (v.size() < 1024) {
            std::uint32_t bits = rng();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            if (std::isfinite(f))
                v.push_back(f);
        }
        return v;
    }();
    return values;
}

// Results as a chemist sees them: masses from 1 to a few thousand, a few
// fractions and negatives.
const std::vector<float>& Masses()
{
    static const std::vector<float> values = [] {
        std::vector<float> v;
        std::mt19937 rng(54321);
        std::uniform_real_distribution<float> mass(1.0F, 3000.0F);
        while (v.size() < 1024)
            v.push_back(v.size() % 16 == 0 ? -mass(rng) / 100.0F : mass(rng));
        return v;
    }();
    return values;
}

void BM_Str(benchmark::State& state)
{
    const std::vector<float>& values = Results();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zelk::Str(values[i]));
        i = (i + 1) % values.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_Str);

void BM_ResultLine(benchmark::State& state)
{
    const std::vector<float>& values = Results();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zelk::ResultLine(values[i]));
        i = (i + 1) % values.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ResultLine);

// The text written into a caller's buffer, as zelk-cli can append it.
void BM_StrTo(benchmark::State& state)
{
    const std::vector<float>& values = Results();
    char buf[zelk::kStrCapacity];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zelk::StrTo(buf, values[i]));
        benchmark::ClobberMemory();
        i = (i + 1) % values.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_StrTo);

// The result line written into a caller's buffer, as zelk-cli writes one
// for each formula line: of values of every kind, and of masses as a
// chemist sees them.
void ResultLinesTo(benchmark::State& state, const std::vector<float>& values)
{
    char buf[zelk::kResultLineCapacity];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zelk::ResultLineTo(buf, values[i]));
        benchmark::ClobberMemory();
        i = (i + 1) % values.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
void BM_ResultLineTo(benchmark::State& state) { ResultLinesTo(state, Results()); }
BENCHMARK(BM_ResultLineTo);
void BM_ResultLineToMasses(benchmark::State& state) { ResultLinesTo(state, Masses()); }
BENCHMARK(BM_ResultLineToMasses);

// The results of the random hydrates above: sums of weights given to a few
// decimals, so the digits shown and the zeros dropped differ from one to
// the next as in zelk-cli's output.
void BM_ResultLineToRandomResults(benchmark::State& state)
{
    static const std::vector<float> values = [] {
        zelk::Common& c = Loaded();
        NullSurface s;
        std::vector<float> v;
        for (const std::string& line : RandomFormulas(true)) {
            float running = 0;
            v.push_back(static_cast<float>(zelk::Engine(line, running, {c.ElemDat, c.ElemCount}, s).value_or(0.0)));
        }
        return v;
    }();
    ResultLinesTo(state, values);
}
BENCHMARK(BM_ResultLineToRandomResults);

void BM_LoadDat(benchmark::State& state)
{
    NullSurface s;
    zelk::ElementTable table;
    const std::string path = ShippedElements();
    for (auto _ : state)
        benchmark::DoNotOptimize(zelk::LoadDat(path, table, s));
}
BENCHMARK(BM_LoadDat)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
