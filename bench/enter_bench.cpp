// The cost of one Enter in the window's console, as a key press: on an empty
// console and on one of 10 MB. The line and the work are the same; only the
// size of the text before the caret differs.
//
//   build/bench/zelk_enter_bench

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <QApplication>
#include <QTest>

#include <unistd.h>

#include "common/shared.h"
#include "console/zelk_window.h"
#include "console/text_area.h"
#include "runtime/data_dir.h"

namespace {

// A window working in a fresh folder with the shipped element data.
struct Console {
    Console()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelk-bench-XXXXXX").string();
        folder = ::mkdtemp(tmpl.data());
        // The build's share/zelk, found beside the benchmark's own folder.
        const std::optional<std::string> mwDat = zelk::FindDataFile("MW.DAT");
        if (!mwDat) {
            std::fprintf(stderr, "zelk_enter_bench: the shipped MW.DAT was not found (set ZELK_DATA_DIR)\n");
            std::exit(1);
        }
        std::filesystem::copy_file(*mwDat, folder / "MW.DAT");
        std::filesystem::current_path(folder);
        window = std::make_unique<zelk::Zelk>(common, zelk::Desktop{});
        window->show();
        text1 = window->findChild<zelk::TextArea*>(QStringLiteral("Text1"));
        text1->setFocus();
    }
    ~Console()
    {
        window.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    // Types the line untimed, then times the Enter key alone.
    void EnterLine(benchmark::State& state)
    {
        state.PauseTiming();
        QTest::keyClicks(text1, QStringLiteral("CuSO4+5H2O"));
        state.ResumeTiming();
        QTest::keyClick(text1, Qt::Key_Return);
    }
    std::filesystem::path folder;
    zelk::Common common;
    std::unique_ptr<zelk::Zelk> window;
    zelk::TextArea* text1 = nullptr;
};

void BM_EnterOnEmptyConsole(benchmark::State& state)
{
    Console console;
    for (auto _ : state) {
        state.PauseTiming();
        console.text1->SetText("");
        state.ResumeTiming();
        console.EnterLine(state);
    }
}
BENCHMARK(BM_EnterOnEmptyConsole)->Unit(benchmark::kMicrosecond);

void BM_EnterOnTenMegabyteConsole(benchmark::State& state)
{
    Console console;
    std::string big;
    const std::string pair = "CuSO4+5H2O\r\n=  249.677\r\n";
    while (big.size() < 10'000'000)
        big += pair;
    console.text1->SetText(big);
    state.counters["lines"] = static_cast<double>(console.text1->document()->blockCount());
    for (auto _ : state)
        console.EnterLine(state);
    state.counters["bytes"] = static_cast<double>(big.size());
}
BENCHMARK(BM_EnterOnTenMegabyteConsole)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
