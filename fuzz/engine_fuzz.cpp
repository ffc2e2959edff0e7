// The evaluator on any line, from any running value a console can hold.
//
// Input: 1 byte choosing the element table and how many of its rows count,
// 4 bytes of the starting running value, then the line.
// Checks: no crash or undefined behaviour; the result and the running value
// are finite; only the evaluator's own messages are printed; on short lines
// value, running value and messages agree bit for bit with the literal
// recursive rules; the result text reads back as the stored value; the
// evaluation that carries the composition and notes how far it read, and
// the evaluation with an Evaluator kept from input to input, give the same
// value, running value and messages.

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "formula/engine.h"
#include "fuzz/fuzz_check.h"
#include "runtime/text.h"
#include "tests/literal_engine.h"

namespace {

using namespace zelk;

class Surface : public PrintSurface {
public:
    void Print(std::string_view line) override { lines.emplace_back(line); }
    void Cls() override { lines.clear(); }
    std::vector<std::string> lines;
};

struct Table {
    ElementTable table;
    int rows = 0;
    Table(std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        for (const auto& [symbol, weight] : entries) {
            ++rows;
            table.Set(rows, 1, symbol);
            table.Set(rows, 3, weight);
        }
    }
};

const Table& Pick(unsigned which)
{
    static const Table usual{{"H", "1.0080"}, {"C", "12.011"}, {"N", "14.007"}, {"O", "15.999"},
                             {"Na", "22.990"}, {"S", "32.06"},  {"Cl", "35.45"}, {"Ca", "40.078"},
                             {"Cu", "63.546"}};
    // Weight texts a data file may hold: empty, no number, beyond single or
    // double range, negative, tiny; a symbol twice; symbols with ` and {.
    static const Table odd{{"H", "1.0080"}, {"O", ""}, {"C", "abc"}, {"N", "1e308"}, {"Na", "3.5e38"},
                           {"S", "1e400"}, {"Cl", "-35.45"}, {"Ca", "4e-320"}, {"H", "99"}, {"H`", "2"},
                           {"{", "3"}, {"Xx", "1e20"}};
    return (which & 1) != 0 ? odd : usual;
}

bool OwnMessage(const std::string& line)
{
    for (std::string_view m : {kErrSymbolUsage, kErrParenUsage, kErrUnknownElement, kErrElementName,
                               kErrDivisionByZero, kErrOverflow}) {
        if (line == m)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const auto choice = in.Take<std::uint8_t>();
    auto bits = in.Take<std::uint32_t>();
    float start;
    std::memcpy(&start, &bits, sizeof start);
    if (!std::isfinite(start)) {
        // The console's running value is never infinite or NaN: keep the
        // sign and the digits, drop the exponent's top bit.
        bits &= ~0x40000000U;
        std::memcpy(&start, &bits, sizeof start);
    }
    const std::string line(in.Rest());

    const Table& t = Pick(choice);
    const int count = (choice >> 1) % (t.rows + 2);  // 0..rows, and once beyond them

    float running = start;
    Surface out;
    std::optional<double> value = Engine(line, running, {t.table, count}, out);

    ZELK_FUZZ_CHECK(std::isfinite(running));
    if (value) {
        ZELK_FUZZ_CHECK(std::isfinite(*value));
        // The result of the top-level part is the running value it leaves.
        ZELK_FUZZ_CHECK(*value == static_cast<double>(running));
    }
    for (const auto& m : out.lines)
        ZELK_FUZZ_CHECK(OwnMessage(m));

    // Another evaluation of the line with `trace` gives the same value,
    // running value and messages.
    const auto sameAsPlain = [&](EngineTrace* trace, Evaluator* evaluator) {
        float otherRunning = start;
        Surface otherOut;
        std::optional<double> other = trace != nullptr
                                          ? Engine(line, otherRunning, {t.table, count}, otherOut, *trace)
                                          : Engine(line, otherRunning, {t.table, count}, otherOut, *evaluator);
        ZELK_FUZZ_CHECK(other.has_value() == value.has_value());
        if (value)
            ZELK_FUZZ_CHECK(std::bit_cast<std::uint64_t>(*other) == std::bit_cast<std::uint64_t>(*value));
        ZELK_FUZZ_CHECK(std::bit_cast<std::uint32_t>(otherRunning) == std::bit_cast<std::uint32_t>(running));
        ZELK_FUZZ_CHECK(otherOut.lines == out.lines);
    };
    // Carrying the composition and noting how far the line was read change
    // nothing; the first unread column lies inside the line.
    EngineTrace trace;
    trace.composition = (choice & 0x80) == 0;
    trace.reach = true;
    trace.form = AffineForm::Constant(start);
    sameAsPlain(&trace, nullptr);
    ZELK_FUZZ_CHECK(trace.unreadColumn <= line.size());
    if (trace.composition && trace.form.known()) {
        for (const AffineForm::Term& term : trace.form.terms())
            ZELK_FUZZ_CHECK(term.row >= 1 && term.row <= count && term.count != 0.0 && std::isfinite(term.count));
    }
    // An evaluator kept from one input to the next, whose storage a long
    // line grew (and gave back), gives the same.
    static Evaluator kept;
    sameAsPlain(nullptr, &kept);

    const float shown = static_cast<float>(value.value_or(0.0));
    const double back = Val(Str(shown));
    ZELK_FUZZ_CHECK(static_cast<float>(back) == shown);

    if (line.size() <= 512) {
        float oracleRunning = start;
        Surface oracleOut;
        std::optional<double> oracle = test::LiteralEngine(line, oracleRunning, t.table, count, oracleOut);
        ZELK_FUZZ_CHECK(value.has_value() == oracle.has_value());
        if (value)
            ZELK_FUZZ_CHECK(std::bit_cast<std::uint64_t>(*value) == std::bit_cast<std::uint64_t>(*oracle));
        ZELK_FUZZ_CHECK(std::bit_cast<std::uint32_t>(running) == std::bit_cast<std::uint32_t>(oracleRunning));
        ZELK_FUZZ_CHECK(out.lines == oracleOut.lines);
    }
    return 0;
}
