// The evaluator against the literal recursive oracle on many random lines:
// same value bit for bit, same running value, same messages in the same order.

#include <gtest/gtest.h>

#include <pthread.h>

#include <bit>
#include <cfloat>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "formula/engine.h"
#include "tests/literal_engine.h"
#include "tests/support/recording_surface.h"
#include "tests/support/test_elements.h"

using namespace zelk;

namespace {

class LineMaker {
public:
    explicit LineMaker(std::uint32_t seed) : rng_(seed) {}

    std::string Line()
    {
        switch (Pick(7)) {
        case 0: return Bytes();
        case 1: return Pieces("+-*/()0123456789. HOCNaClxX");
        case 2: return Operation();
        default: return Formula(0);
        }
    }

    // A line of any length: sound formulas joined by "+", so that the
    // evaluation runs through the whole line, with a rare stray piece.
    std::string LongLine(std::size_t atLeast)
    {
        std::string s;
        while (s.size() < atLeast) {
            if (!s.empty())
                s += '+';
            s += Sound(0);
            if (Pick(40) == 0)
                s += " )(*Xx"[Pick(6)];
        }
        return s;
    }

    // An operation on the running value; the number after the operator is
    // read with blanks, tabs and line feeds ignored and may carry an exponent.
    std::string Operation()
    {
        static const char* numbers[] = {"2", "0", "-0", "1e39", "1e-39", "1e308", "1e309", "4e-324", "1 5",
                                        "\t2\n.5", "- 3", "3e", "2e+", "1.5E3", ".", "", "7H2O", "1e-46", "3.4028236e38"};
        std::string s(1, "*/-+"[Pick(4)]);
        s += numbers[Pick(static_cast<int>(std::size(numbers)))];
        return s;
    }

    float Start()
    {
        static const float edges[] = {-0.0F, FLT_MIN, -FLT_MIN, FLT_TRUE_MIN, -FLT_TRUE_MIN, FLT_MAX, -FLT_MAX,
                                      -3.0e38F, 1.0e-30F, -1.0e-40F, 16777217.0F, -1.0F};
        if (Pick(8) == 0)
            return edges[Pick(static_cast<int>(std::size(edges)))];
        switch (Pick(5)) {
        case 0: return 0.0F;
        case 1: return static_cast<float>(Pick(2000)) / 8.0F - 100.0F;
        case 2: {
            std::uint32_t bits = rng_();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return std::isfinite(f) ? f : 1.0F;
        }
        case 3: return 3.0e38F;
        default: return static_cast<float>(std::uniform_real_distribution<double>(-1e6, 1e6)(rng_));
        }
    }

private:
    int Pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }

    std::string Count()
    {
        static const char* counts[] = {"", "", "2", "3", "10", "0", ".", "1/2", "3/2", "3/", "1/0", "2.5", "1.2.3",
                                       "0/0", "3/.", "100000000000000000000000000000000000000000"};
        return counts[Pick(static_cast<int>(std::size(counts)))];
    }

    std::string Symbol()
    {
        static const char* symbols[] = {"H", "O", "C", "N", "Na", "Cl", "S", "Ca", "Cu", "Xx", "h", "Hx", "{", "`"};
        return symbols[Pick(static_cast<int>(std::size(symbols)))];
    }

    // Elements with counts and closed groups, without faults.
    std::string Sound(int depth)
    {
        static const char* symbols[] = {"H", "O", "C", "N", "Na", "Cl", "S", "Ca", "Cu"};
        static const char* counts[] = {"", "", "2", "3", "12", "1/2", "3/2"};
        std::string s;
        int parts = 1 + Pick(5);
        for (int p = 0; p < parts; ++p) {
            if (depth < 3 && Pick(6) == 0)
                s += "(" + Sound(depth + 1) + ")";
            else
                s += symbols[Pick(static_cast<int>(std::size(symbols)))];
            s += counts[Pick(static_cast<int>(std::size(counts)))];
        }
        return s;
    }

    std::string Formula(int depth)
    {
        std::string s;
        int terms = 1 + Pick(4);
        for (int t = 0; t < terms; ++t) {
            if (t > 0 || Pick(5) == 0)
                s += "+-*/ +"[Pick(6)];
            if (Pick(4) == 0)
                s += Count();
            int parts = 1 + Pick(4);
            for (int p = 0; p < parts; ++p) {
                if (depth < 4 && Pick(5) == 0) {
                    s += "(" + Formula(depth + 1);
                    if (Pick(8) != 0)
                        s += ")";
                } else {
                    s += Symbol();
                }
                s += Count();
                if (Pick(12) == 0)
                    s += " )(*"[Pick(4)];
            }
        }
        return s;
    }

    std::string Pieces(const char* alphabet)
    {
        std::string s;
        int n = Pick(24);
        std::size_t len = std::strlen(alphabet);
        for (int i = 0; i < n; ++i)
            s += alphabet[static_cast<std::size_t>(Pick(static_cast<int>(len)))];
        return s;
    }

    std::string Bytes()
    {
        std::string s;
        int n = Pick(16);
        for (int i = 0; i < n; ++i)
            s += static_cast<char>(Pick(256));
        return s;
    }

    std::mt19937 rng_;
};

// Evaluates one line with both evaluators from the same start and fails on
// the first difference: presence and bits of the value, bits of the running
// value, the messages and their order.
// One evaluator kept from line to line, as a session keeps one: the storage
// a long line leaves in it is what the next line starts from.
Evaluator& Kept()
{
    static Evaluator evaluator;
    return evaluator;
}

void ExpectSame(const std::string& line, float start, const ElementTable& table, int count)
{
    float realRunning = start, oracleRunning = start;
    test::RecordingSurface realOut, oracleOut;
    std::optional<double> real = Engine(line, realRunning, {table, count}, realOut);
    std::optional<double> oracle = test::LiteralEngine(line, oracleRunning, table, count, oracleOut);
    ASSERT_EQ(real.has_value(), oracle.has_value()) << "line \"" << line << "\" from " << start;
    if (real) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*real), std::bit_cast<std::uint64_t>(*oracle))
            << "line \"" << line << "\" from " << start << ": " << *real << " vs " << *oracle;
        ASSERT_TRUE(std::isfinite(*real));
    }
    ASSERT_EQ(std::bit_cast<std::uint32_t>(realRunning), std::bit_cast<std::uint32_t>(oracleRunning))
        << "line \"" << line << "\" from " << start << ": " << realRunning << " vs " << oracleRunning;
    ASSERT_TRUE(std::isfinite(realRunning));
    ASSERT_EQ(realOut.lines, oracleOut.lines) << "line \"" << line << "\" from " << start;

    // Another evaluation of the line, with a kept evaluator or with a trace,
    // gives the same value, running value and messages, bit for bit.
    const auto expectAsReal = [&](const char* what, EngineTrace* trace, Evaluator* evaluator) {
        float running = start;
        test::RecordingSurface out;
        std::optional<double> value;
        if (trace != nullptr && evaluator != nullptr)
            value = Engine(line, running, {table, count}, out, *trace, *evaluator);
        else if (trace != nullptr)
            value = Engine(line, running, {table, count}, out, *trace);
        else
            value = Engine(line, running, {table, count}, out, *evaluator);
        ASSERT_EQ(value.has_value(), real.has_value()) << what << ", line \"" << line << "\" from " << start;
        if (value) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(*real))
                << what << ", line \"" << line << "\"";
        }
        ASSERT_EQ(std::bit_cast<std::uint32_t>(running), std::bit_cast<std::uint32_t>(realRunning))
            << what << ", line \"" << line << "\" from " << start;
        ASSERT_EQ(out.lines, realOut.lines) << what << ", line \"" << line << "\" from " << start;
    };
    expectAsReal("with a kept evaluator", nullptr, &Kept());
    if (::testing::Test::HasFatalFailure())
        return;
    // An empty trace asks for nothing.
    EngineTrace plain;
    expectAsReal("with an empty trace", &plain, nullptr);
    if (::testing::Test::HasFatalFailure())
        return;
    // Carrying the composition and noting how far the line was read change
    // nothing.
    EngineTrace trace;
    trace.composition = true;
    trace.reach = true;
    trace.form = AffineForm::Constant(start);
    expectAsReal("traced", &trace, &Kept());
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_LE(trace.unreadColumn, line.size()) << "line \"" << line << "\"";
}

// Runs `body` on a thread with a large stack: the oracle makes one nested
// C++ call per token, and a long line has thousands of them.
void OnLargeStack(const std::function<void()>& body)
{
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, std::size_t{512} << 20), 0);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

}  // namespace

TEST(EngineDifferential, agrees_with_the_literal_rules_on_random_lines)
{
    ElementTable table;
    int count = test::Fill(table, test::SampleElements());
    LineMaker maker(424242);
    for (int i = 0; i < 200000 && !HasFatalFailure(); ++i) {
        std::string line = maker.Line();
        ExpectSame(line, maker.Start(), table, count);
    }
}

// Weight texts as a data file may hold them: empty, without a number, with
// an exponent, beyond single or double range; a symbol given twice; symbols
// with the grave accent and the brace that continue a symbol.
TEST(EngineDifferential, agrees_with_odd_weight_texts_and_duplicate_symbols)
{
    ElementTable table;
    int count = test::Fill(table, {{"H", "1.0080"}, {"O", ""}, {"C", "abc"}, {"N", "1e308"}, {"Na", "3.5e38"},
                                   {"S", "1e400"}, {"Cl", "-35.45"}, {"Ca", "4e-320"}, {"Cu", " 6 3.5"},
                                   {"H", "99"}, {"Xx", "1e20"}, {"H`", "2"}, {"H{", "3"}});
    LineMaker maker(7);
    for (int i = 0; i < 60000 && !HasFatalFailure(); ++i) {
        std::string line = maker.Line();
        ExpectSame(line, maker.Start(), table, count);
    }
    // An empty table: every symbol is unknown.
    for (int i = 0; i < 5000 && !HasFatalFailure(); ++i) {
        std::string line = maker.Line();
        ExpectSame(line, maker.Start(), table, 0);
    }
}

// Lines of thousands of characters, whose "+" and ")" positions are many,
// so that the evaluator's searches in them cover long distances.
TEST(EngineDifferential, agrees_on_lines_of_thousands_of_characters)
{
    ElementTable table;
    int count = test::Fill(table, test::SampleElements());
    int wholeLines = 0;  // lines whose value shows that the evaluation ran through most of them
    OnLargeStack([&] {
        LineMaker maker(99);
        for (int i = 0; i < 60 && !HasFatalFailure(); ++i) {
            std::string line = maker.LongLine(4100 + static_cast<std::size_t>(i) * 50);
            float start = maker.Start();
            ExpectSame(line, start, table, count);
            // Cut at a few places so that groups close late or never.
            ExpectSame(line.substr(line.size() / 3), start, table, count);
            ExpectSame("(" + line, start, table, count);
            ExpectSame("2" + line + ")3", start, table, count);
            float running = 0;
            test::RecordingSurface out;
            if (Engine(line, running, {table, count}, out).value_or(0) > 1000.0)
                ++wholeLines;
        }
    });
    EXPECT_GT(wholeLines, 30) << "the long lines stop early, so the long searches go untested";
}

// Lines dense in coefficients, "+" and parentheses, so that the searches for
// the first "+" and the last ")" of a part jump forward and back over many
// of them.
TEST(EngineDifferential, agrees_on_lines_dense_in_plus_signs_and_groups)
{
    ElementTable table;
    int count = test::Fill(table, test::SampleElements());
    std::mt19937 rng(8086);
    const std::string alphabet = "23H+()O+(2";
    for (int i = 0; i < 100000 && !HasFatalFailure(); ++i) {
        std::string line;
        const std::size_t n = 1 + rng() % 64;
        for (std::size_t k = 0; k < n; ++k)
            line += alphabet[rng() % alphabet.size()];
        ExpectSame(line, 1.5F, table, count);
    }
}

// Lines long enough that thousands of steps wait at once, so that the
// evaluator's storage for them grows beyond its first part and shrinks back.
TEST(EngineDifferential, agrees_on_lines_with_thousands_of_steps_waiting)
{
    ElementTable table;
    int count = test::Fill(table, test::SampleElements());
    OnLargeStack([&] {
        std::mt19937 rng(2718);
        // No ")" inside: the first one would end the evaluation of a group early.
        const char* pieces[] = {"H2O", "CuSO4", "NaCl", "5H2O", "C6H12O6", "O1/2", "Ca", "2.5"};
        for (std::size_t length : {12000U, 17000U, 24000U, 30000U}) {
            std::string line;
            while (line.size() < length) {
                line += pieces[rng() % std::size(pieces)];
                if (rng() % 3 == 0)
                    line += '+';
            }
            ExpectSame(line, 2.5F, table, count);
            ExpectSame("2(" + line + ")3", 1.0F, table, count);
            if (HasFatalFailure())
                return;
        }
    });
}

// Runs of elements, the usual text, which the evaluator works through in
// one loop: runs shorter and longer than that loop keeps at once, ending in
// the line's end, a count of 0, an unknown symbol, a count without a
// quotient, an overflow, or a part of another kind; at the top level, where
// every store is single precision, and inside other parts.
TEST(EngineDifferential, agrees_on_runs_of_elements)
{
    ElementTable table;
    int count = test::Fill(table, {{"H", "1.0080"}, {"O", "15.999"}, {"C", "12.011"}, {"N", "1e308"},
                                   {"Na", "3.5e38"}, {"S", "1e400"}, {"Cl", "-35.45"}, {"Ca", "4e-320"},
                                   {"Cu", "63.546"}, {"H", "99"}, {"Fe", "-0"}, {"K", "3.4e38"}});
    std::mt19937 rng(1618);
    const char* symbols[] = {"H", "O", "C", "Cu", "Cl", "Na", "K", "Fe", "N", "S", "Ca", "Xx", "Q"};
    const char* counts[] = {"", "", "", "2", "12", "0", "1/2", "1/0", "0.5", "3.", "99999999999999999999", "1e"};
    const char* tails[] = {"", "", "+H2O", "+", "(OH)2", ")", " x", "*2", "0", "h", "2(O)", "/0"};
    const char* fronts[] = {"", "", "2", "(", "+", "3H+", "(Na)"};
    for (int i = 0; i < 100000 && !HasFatalFailure(); ++i) {
        std::string line = fronts[rng() % std::size(fronts)];
        const std::size_t run = 1 + rng() % 40;
        for (std::size_t k = 0; k < run; ++k) {
            line += symbols[rng() % std::size(symbols)];
            // Unknown symbols, zero denominators and overflows now and then, so
            // that most runs reach their end.
            const std::size_t c = rng() % std::size(counts);
            line += counts[c < 7 || rng() % 8 == 0 ? c : 0];
        }
        line += tails[rng() % std::size(tails)];
        const float starts[] = {0.0F, 1.5F, -2.0F, 3.0e38F};
        ExpectSame(line, starts[rng() % std::size(starts)], table, count);
    }
}
