// The console's conversions between the save file's UTF-8 with CR LF line
// breaks and the text widget's UTF-16, on a console of 20 MB of formula
// lines of 80 bytes, one line in twenty with a non-ASCII sign ("·"): the
// text area's one-pass decoder (ToWidgetText) beside Qt's decoder
// (QStringDecoder) followed by the line-break pass, or by Qt's replace; the
// encoding of a save (ToConsoleText, ConsolePieces: Qt's UTF-8 and the line
// breaks after it). The decoders give the same text (checked before the
// runs). Set against a whole Resume or save of the same console
// (zelk_large_text_bench lines 20000000) they tell what the hand-written
// decoder buys on the whole path.
//
//   zelk_console_text_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include "bench/formula_console.h"
#include "console/text_area.h"

namespace {

constexpr std::size_t kBytes = std::size_t{20} << 20;

const std::string& Console()
{
    static const std::string text = [] {
        std::string lines = zelk::bench::FormulaConsole(false, kBytes, "\r\n");
        // "CuSO4+5H2O+…" → "CuSO4·5H2O+…" in one line of twenty.
        for (std::size_t at = 0; at < lines.size(); at += std::size_t{20} * 80) {
            if (const std::size_t plus = lines.find('+', at); plus != std::string::npos && plus < at + 80)
                lines.replace(plus, 1, "\xC2\xB7");
        }
        return lines;
    }();
    return text;
}

QString ByQtDecoder(std::string_view text)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return zelk::ToWidgetText(QStringView(decoded));
}

// Qt's decoder and Qt's replace for the line breaks.
QString ByQtDecoderAndReplace(std::string_view text)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString decoded = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    decoded.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    decoded.replace(u'\r', u'\n');
    return decoded;
}

QString Raw()
{
    QString raw = zelk::ToWidgetText(Console());
    raw.replace(u'\n', QChar::ParagraphSeparator);
    return raw;
}

void DecodeByHand(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(zelk::ToWidgetText(Console()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Console().size()));
}

void DecodeByQt(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ByQtDecoder(Console()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Console().size()));
}

void DecodeByQtAndReplace(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ByQtDecoderAndReplace(Console()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Console().size()));
}

void Encode(benchmark::State& state)
{
    const QString raw = Raw();
    for (auto _ : state)
        benchmark::DoNotOptimize(zelk::ToConsoleText(raw));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Console().size()));
}

// A save converts a piece at a time into one buffer (ConsolePieces).
void EncodePieces(benchmark::State& state)
{
    const QString raw = Raw();
    for (auto _ : state) {
        zelk::ConsolePieces pieces(raw);
        std::size_t bytes = 0;
        for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next())
            bytes += piece.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Console().size()));
}

BENCHMARK(DecodeByHand)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeByQt)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeByQtAndReplace)->Unit(benchmark::kMillisecond);
BENCHMARK(Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodePieces)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Both ways give the same text, or the figures compare nothing.
    if (zelk::ToWidgetText(Console()) != ByQtDecoder(Console()) ||
        zelk::ToWidgetText(Console()) != ByQtDecoderAndReplace(Console()) ||
        zelk::ToWidgetText(QStringView(QString::fromStdString(zelk::ToConsoleText(Raw())))) !=
            zelk::ToWidgetText(Console())) {
        std::fprintf(stderr, "the conversions differ\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
