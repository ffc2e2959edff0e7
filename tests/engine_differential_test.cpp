// The evaluator against the literal recursive oracle on many random lines:
// same value bit for bit, same running value, same messages in the same order.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "formula/engine.h"
#include "tests/literal_engine.h"
#include "tests/recording_surface.h"
#include "tests/test_elements.h"

using namespace zelk;

namespace {

class LineMaker {
public:
    explicit LineMaker(std::uint32_t seed) : rng_(seed) {}

    std::string Line()
    {
        switch (Pick(6)) {
        case 0: return Bytes();
        case 1: return Pieces("+-*/()0123456789. HOCNaClxX");
        default: return Formula(0);
        }
    }

    float Start()
    {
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
                                       "0/0", "3/.", "1" "00000000000000000000000000000000000000000"};
        return counts[Pick(static_cast<int>(std::size(counts)))];
    }

    std::string Symbol()
    {
        static const char* symbols[] = {"H", "O", "C", "N", "Na", "Cl", "S", "Ca", "Cu", "Xx", "h", "Hx", "{", "`"};
        return symbols[Pick(static_cast<int>(std::size(symbols)))];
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

}  // namespace

TEST(EngineDifferential, agrees_with_the_literal_rules_on_random_lines)
{
    ElementTable table;
    int count = test::Fill(table, test::SampleElements());
    LineMaker maker(424242);
    for (int i = 0; i < 200000; ++i) {
        std::string line = maker.Line();
        float start = maker.Start();
        float realRunning = start, oracleRunning = start;
        test::RecordingSurface realOut, oracleOut;
        std::optional<double> real = Engine(line, realRunning, {table, count}, realOut);
        std::optional<double> oracle = test::LiteralEngine(line, oracleRunning, table, count, oracleOut);
        ASSERT_EQ(real.has_value(), oracle.has_value()) << "line \"" << line << "\" from " << start;
        if (real) {
            ASSERT_EQ(std::memcmp(&*real, &*oracle, sizeof(double)), 0)
                << "line \"" << line << "\" from " << start << ": " << *real << " vs " << *oracle;
            ASSERT_TRUE(std::isfinite(*real));
        }
        ASSERT_EQ(std::memcmp(&realRunning, &oracleRunning, sizeof(float)), 0) << "line \"" << line << "\"";
        ASSERT_EQ(realOut.lines, oracleOut.lines) << "line \"" << line << "\" from " << start;
    }
}
