// The composition the evaluator carries beside each value, and how far it
// reads a line: counts and Hill formulas of known formulas, operators on the
// previous result, faults, another element table, the agreement of the form
// with the single-precision value, and the first unread column.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/shared.h"
#include "console/commands.h"
#include "console/line_entry.h"
#include "formula/composition.h"
#include "formula/engine.h"
#include "tests/support/null_console.h"
#include "tests/support/recording_surface.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_elements.h"

namespace zelk {
namespace {

using Counts = std::map<std::string, double>;

// The sample elements and, for the formulas of the README, Mg and Fe with
// the weights of the shipped file.
std::vector<std::pair<std::string, std::string>> Elements()
{
    auto rows = test::SampleElements();
    rows.emplace_back("Mg", "24.305");
    rows.emplace_back("Fe", "55.845");
    rows.emplace_back("K", "39.098");
    return rows;
}

class LineComposition : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::Fill(common, Elements());
        common.KeepComposition = true;
    }

    // One line as the console evaluates it.
    float Enter(const std::string& line)
    {
        common.CurLine = line;
        surface.lines.clear();
        Evaluator evaluator;
        return EvaluateCurLine(common, surface, evaluator);
    }

    // The counts of the last result by symbol.
    Counts LastCounts() const
    {
        Counts counts;
        for (const AffineForm::Term& t : common.LastComposition.terms())
            counts[common.ElemDat(t.row, 1)] = t.count;
        return counts;
    }

    std::string LastHill() const { return Describe(common.LastComposition, common.ElemDat).hill; }

    Common common;
    test::RecordingSurface surface;
};

// Counts worked out by hand from the formulas; a bare number is the constant.
TEST_F(LineComposition, known_formulas_have_their_counts_and_hill_formulas)
{
    struct Row {
        const char* line;
        Counts counts;
        std::string hill;
        double constant = 0.0;
    };
    const std::vector<Row> rows = {
        {"H2O", {{"H", 2}, {"O", 1}}, "H2O"},
        {"CH4", {{"C", 1}, {"H", 4}}, "CH4"},
        {"NaCl", {{"Na", 1}, {"Cl", 1}}, "ClNa"},
        {"C6H12O6", {{"C", 6}, {"H", 12}, {"O", 6}}, "C6H12O6"},
        {"Ca(OH)2", {{"Ca", 1}, {"O", 2}, {"H", 2}}, "CaH2O2"},
        {"Ca(OH)", {{"Ca", 1}, {"O", 1}, {"H", 1}}, "CaHO"},
        {"(NH4)2SO4", {{"N", 2}, {"H", 8}, {"S", 1}, {"O", 4}}, "H8N2O4S"},
        {"Fe2(SO4)3", {{"Fe", 2}, {"S", 3}, {"O", 12}}, "Fe2O12S3"},
        {"((OH)2C)3", {{"O", 6}, {"H", 6}, {"C", 3}}, "C3H6O6"},
        {"2H2O", {{"H", 4}, {"O", 2}}, "H4O2"},
        {"O1/2", {{"O", 0.5}}, "O0.5"},
        {"3/2O2", {{"O", 3}}, "O3"},
        {"H3/2O", {{"H", 1.5}, {"O", 1}}, "H1.5O"},
        {"H3/O", {{"H", 3}, {"O", 1}}, "H3O"},
        {"CuSO4+5H2O", {{"Cu", 1}, {"S", 1}, {"O", 9}, {"H", 10}}, "CuH10O9S"},
        {"Mg(NO3)2+6H2O", {{"Mg", 1}, {"N", 2}, {"O", 12}, {"H", 12}}, "H12MgN2O12"},
        {"2H2O+NaCl", {{"H", 4}, {"O", 2}, {"Na", 1}, {"Cl", 1}}, "ClH4NaO2"},
        {"Ca(OH)2+2H2O", {{"Ca", 1}, {"O", 4}, {"H", 6}}, "CaH6O4"},
        {"(OH)+H2O", {{"O", 2}, {"H", 3}}, "H3O2"},
        {"18", {}, "", 18},
        {"2+3", {}, "", 5},
        {"18+H2O", {{"H", 2}, {"O", 1}}, "H2O", 18},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const float value = Enter(row.line);
        ASSERT_TRUE(common.LastComposition.known());
        EXPECT_EQ(LastCounts(), row.counts);
        EXPECT_EQ(common.LastComposition.constant(), row.constant);
        EXPECT_EQ(LastHill(), row.hill);
        // The form is the value's: evaluated with the weights it is the
        // value up to the single-precision stores.
        EXPECT_NEAR(common.LastComposition.Evaluate(common.ElemDat), value, 1e-4);
    }
}

// Each row is entered after the one before it, so an operator acts on the
// previous result and its composition.
TEST_F(LineComposition, operators_act_on_the_previous_result_and_its_composition)
{
    struct Row {
        const char* line;
        Counts counts;
        double constant = 0.0;
    };
    const std::vector<Row> rows = {
        {"CuSO4+5H2O", {{"Cu", 1}, {"S", 1}, {"O", 9}, {"H", 10}}},
        {"*2", {{"Cu", 2}, {"S", 2}, {"O", 18}, {"H", 20}}},
        {"/4", {{"Cu", 0.5}, {"S", 0.5}, {"O", 4.5}, {"H", 5}}},
        {"+NaCl", {{"Cu", 0.5}, {"S", 0.5}, {"O", 4.5}, {"H", 5}, {"Na", 1}, {"Cl", 1}}},
        {"H2O", {{"H", 2}, {"O", 1}}},
        {"-18", {{"H", 2}, {"O", 1}}, -18},
        {"+18", {{"H", 2}, {"O", 1}}},
        {"*2H2O", {{"H", 4}, {"O", 2}}},  // only the number counts
        {"(*3)", {{"H", 12}, {"O", 6}}},  // a group at the front shares the previous result
        {"()2", {{"H", 24}, {"O", 12}}},
        {" H2O", {{"H", 24}, {"O", 12}}},  // a line no rule takes keeps the result
        {"", {{"H", 24}, {"O", 12}}},
        {"/3", {{"H", 8}, {"O", 4}}},
        {"*", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        Enter(row.line);
        ASSERT_TRUE(common.LastComposition.known());
        EXPECT_EQ(LastCounts(), row.counts);
        EXPECT_EQ(common.LastComposition.constant(), row.constant);
    }
}

// A part that stops on a fault counts as 0 and adds no atoms; a line whose
// top-level part stopped has the empty composition of its result 0.
TEST_F(LineComposition, faulty_parts_count_as_nothing)
{
    struct Row {
        std::string line;
        Counts counts;
        std::size_t messages;
    };
    const std::vector<Row> rows = {
        {"H2O+Xx", {{"H", 2}, {"O", 1}}, 1},
        {"H2O)", {{"H", 2}, {"O", 1}}, 1},
        {"(OH)2(CO)3", {{"O", 3}, {"H", 3}}, 1},  // the value is 3 × (O + H)
        {"2(OH+H)", {{"H", 1}}, 2},
        {"NaCl+1/0", {{"Na", 1}, {"Cl", 1}}, 1},
        {"Xx", {}, 1},
        {"h2o", {}, 1},
        {"(H2O", {}, 1},
        {"5+", {}, 1},
        {"/0", {}, 1},
        {"1" + std::string(39, '0'), {}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        Enter("CuSO4");  // a previous result that must not leak into any row
        Enter(row.line);
        EXPECT_EQ(surface.lines.size(), row.messages);
        ASSERT_TRUE(common.LastComposition.known());
        EXPECT_EQ(LastCounts(), row.counts);
        EXPECT_EQ(common.LastComposition.constant(), 0.0);
    }
}

// The form follows the running value also where the top-level part stops:
// "h" leaves the running value as it was, "Xx" has set it to 0 first.
TEST_F(LineComposition, the_running_form_after_a_fault_is_that_of_the_running_value)
{
    const ElementSource elements{common.ElemDat, common.ElemCount};
    EngineTrace trace;
    trace.composition = true;
    float running = 0;
    ASSERT_TRUE(Engine("H2O", running, elements, surface, trace).has_value());
    const AffineForm water = trace.form;

    EXPECT_FALSE(Engine("h", running, elements, surface, trace).has_value());
    EXPECT_EQ(trace.form, water);
    EXPECT_EQ(trace.ResultForm(std::nullopt), AffineForm());
    EXPECT_FALSE(Engine("Xx", running, elements, surface, trace).has_value());
    EXPECT_EQ(running, 0.0F);
    EXPECT_EQ(trace.form, AffineForm());

    // An overflow keeps the value and its form where they were.
    trace.form = water;
    running = 18.0F;
    EXPECT_FALSE(Engine("*1e39", running, elements, surface, trace).has_value());
    EXPECT_EQ(running, 18.0F);
    EXPECT_EQ(trace.form, water);
}

// Counts that leave double range while the value stays finite (an element
// whose weight is 0): no composition rather than a wrong one, until a line
// computes a new one.
TEST_F(LineComposition, counts_beyond_double_range_give_no_composition)
{
    common.ElemDat.Set(12, 1, "Zz");
    common.ElemDat.Set(12, 3, "0");
    common.ElemCount = 12;
    Enter("Zz");
    Enter("*1e300");
    ASSERT_TRUE(common.LastComposition.known());
    EXPECT_EQ(LastCounts(), (Counts{{"Zz", 1e300}}));
    EXPECT_EQ(Enter("*1e300"), 0.0F);
    EXPECT_FALSE(common.LastComposition.known());
    EXPECT_FALSE(Describe(common.LastComposition, common.ElemDat).known);
    Enter("+H2O");
    EXPECT_FALSE(common.LastComposition.known()) << "unknown plus anything stays unknown";
    Enter("H2O");
    EXPECT_TRUE(common.LastComposition.known());
}

// After "xchg" the previous result's form names rows of the old table: the
// result keeps its value but has no composition, and so has every line that
// builds on it; a line that starts afresh has one again.
TEST_F(LineComposition, another_element_table_leaves_the_previous_result_without_composition)
{
    test::TempDir dir;
    const std::string file = dir.Write("two.dat", "O,8,16\r\nH,1,1\r\n");
    test::NoCommandActions actions;
    Enter("CuSO4+5H2O");
    common.CurLine = "xchg " + dir.Write("empty.dat", "");
    // A file without records loads nothing: the table's rows are emptied,
    // so the old form is no longer the value's either.
    SpellChk(common, surface, actions);
    EXPECT_FALSE(common.LastComposition.known());

    Enter("H2O");
    common.CurLine = "xchg " + dir / "missing.dat";
    SpellChk(common, surface, actions);
    EXPECT_TRUE(common.LastComposition.known()) << "a file that cannot be read leaves the table";

    common.CurLine = "xchg " + file;
    ASSERT_EQ(SpellChk(common, surface, actions), 5);
    EXPECT_FALSE(common.LastComposition.known());
    const float before = common.LastValue;
    Enter("*2");
    EXPECT_EQ(common.LastValue, before * 2);
    EXPECT_FALSE(common.LastComposition.known());
    Enter("H2O");
    ASSERT_TRUE(common.LastComposition.known());
    EXPECT_EQ(LastCounts(), (Counts{{"H", 2}, {"O", 1}}));
    EXPECT_EQ(LastHill(), "H2O");
}

// Without KeepComposition line entry carries no form, and the last result's
// composition is unknown rather than stale.
TEST_F(LineComposition, without_keeping_the_composition_it_is_unknown)
{
    Enter("H2O");
    common.KeepComposition = false;
    Enter("NaCl");
    EXPECT_FALSE(common.LastComposition.known());
    common.KeepComposition = true;
    Enter("*2");
    EXPECT_FALSE(common.LastComposition.known());
    Enter("NaCl");
    EXPECT_EQ(LastHill(), "ClNa");
}

// Sound formulas with positive weights, counts and numbers, as a chemist
// types them: elements with counts, groups, coefficients, "+" terms, and
// lines that act on the previous result.
class PositiveLines {
public:
    explicit PositiveLines(std::uint32_t seed) : rng_(seed) {}

    std::string Line()
    {
        std::string s;
        switch (Pick(5)) {
        case 0: s = std::string(1, "*/"[Pick(2)]) + kNumbers[Pick(std::size(kNumbers))]; return s;
        case 1: s = "+"; break;
        default: break;
        }
        const int terms = 1 + Pick(3);
        for (int t = 0; t < terms; ++t) {
            if (t > 0)
                s += '+';
            if (Pick(3) == 0)
                s += kCounts[1 + Pick(std::size(kCounts) - 1)];
            // Groups only in the last term: a group closes at the last ")"
            // of the text, so a group in an earlier term would close in a
            // later one.
            s += Formula(t == terms - 1 ? 0 : 3);
        }
        return s;
    }

private:
    static constexpr const char* kCounts[] = {"", "2", "3", "12", "1/2", "3/2", "2.5", "7"};
    static constexpr const char* kNumbers[] = {"2", "3", "0.5", "7", "1.5e1", "1/3"};
    static constexpr const char* kSymbols[] = {"H", "O", "C", "N", "Na", "Cl", "S", "Ca", "Cu", "Mg", "Fe"};

    int Pick(std::size_t n) { return static_cast<int>(rng_() % n); }

    std::string Formula(int depth)
    {
        std::string s;
        const int parts = 1 + Pick(4);
        for (int p = 0; p < parts; ++p) {
            // A group only at the end: two groups in a row cut wrongly.
            if (depth < 3 && p == parts - 1 && Pick(4) == 0)
                s += "(" + Formula(depth + 1) + ")";
            else
                s += kSymbols[Pick(std::size(kSymbols))];
            s += kCounts[Pick(std::size(kCounts))];
        }
        return s;
    }

    std::mt19937 rng_;
};

// The form and the value agree within the error the single-precision
// stores allow. Let s_1..s_N be the values the evaluation stores into the
// top-level running value, over the previous line and this one, each
// rounded to single precision with an error e_j, |e_j| <= ulp(s_j)/2 <=
// 2^-24 |s_j|. Every later step is linear, so the final value is
// v = E + Σ K_j e_j + d, where E is the form's value c0 + Σ ci·w(i), K_j the
// product of the factors (counts, coefficients, operator numbers) that
// multiply s_j afterwards, and d the error of the double-precision steps
// (at most 2^-53 relative each, bounded here by N·2^-50·|E|). With positive
// weights, counts and numbers every term of the final sum is positive and
// K_j·s_j is one of them, so K_j·|s_j| <= v and |v − E| <= N·2^-24·v. The
// form's value rounded to single precision adds at most 2^-24·|E|:
//   |v − F(E)| <= (N + 1)·2^-24·max(v, E) + N·2^-50·E.
// N is at most 4 per byte of the two lines and 4 more per line: a nested
// evaluation reads at least one byte or follows one that did, and each one
// stores at most twice (its own step, and the step that waits for it).
TEST_F(LineComposition, the_form_agrees_with_the_value_within_the_single_precision_stores)
{
    PositiveLines maker(20260101);
    int exact = 0;
    const int kLines = 20000;
    std::string previous = "H2O";
    Enter(previous);
    for (int i = 0; i < kLines && !HasFailure(); ++i) {
        const std::string line = maker.Line();
        const double v = Enter(line);
        ASSERT_TRUE(surface.lines.empty()) << line;
        ASSERT_TRUE(common.LastComposition.known()) << line;
        const double e = common.LastComposition.Evaluate(common.ElemDat);
        const double n = 4.0 * static_cast<double>(previous.size() + line.size() + 2);
        const double bound = (n + 1) * std::ldexp(std::max(v, e), -24) + n * std::ldexp(e, -50);
        EXPECT_LE(std::fabs(v - test::F(e)), bound) << previous << " then " << line;
        exact += v == test::F(e);
        previous = line;
    }
    // Most lines come out exactly; the bound is for the rest.
    EXPECT_GT(exact, kLines / 2);
}

TEST_F(LineComposition, the_first_column_no_part_read_is_reported_without_changing_anything)
{
    struct Row {
        std::string line;
        std::size_t column;  // 0: read to the end
    };
    const std::vector<Row> rows = {
        {"CuSO4+5H2O", 0},
        {"Mg(NO3)2+6H2O", 0},
        {"2H2O+NaCl", 0},
        {"H2+", 0},
        {"H2O/2", 0},  // the "/2" acts on the 0 after the element: read
        {"*2", 0},
        {"* 2 0", 0},
        {"*", 0},
        {"", 0},
        {"CuSO4\xC2\xB7" "5H2O", 6},  // a middle dot
        {"K4[Fe(CN)6]", 3},
        {"2 H2O", 2},
        {"H2O NaCl", 4},
        {"Ca(OH)2 ", 8},
        {" H2O", 1},
        {"*2H2O", 3},
        {"(H2O NaCl)2", 5},
        // Faults read their own character; the rest of their part is unread.
        {"H2O)", 0},
        {"(OH)2(CO)3", 5},
        {"(H2O", 2},
        {"Xx2O", 3},
        {"h2o", 2},
        {"5+", 0},
        {"1/0H", 4},
        {"/H2O", 2},
    };
    const ElementSource elements{common.ElemDat, common.ElemCount};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        for (bool composition : {false, true}) {
            EngineTrace trace;
            trace.reach = true;
            trace.composition = composition;
            float running = 3.5F, plainRunning = 3.5F;
            test::RecordingSurface out, plainOut;
            const std::optional<double> v = Engine(row.line, running, elements, out, trace);
            EXPECT_EQ(trace.unreadColumn, row.column);
            EXPECT_EQ(v, Engine(row.line, plainRunning, elements, plainOut));
            EXPECT_EQ(running, plainRunning);
            EXPECT_EQ(out.lines, plainOut.lines);
        }
        std::size_t column = 99;
        common.CurLine = row.line;
        Evaluator evaluator;
        EvaluateCurLine(common, surface, evaluator, &column);
        EXPECT_EQ(column, row.column);
    }
}

}  // namespace
}  // namespace zelk
