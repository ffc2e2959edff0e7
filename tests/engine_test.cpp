/*
 * Feeds single lines to the formula evaluator and compares the value, the running value and the
 * printed messages with what the rules give. Enter puts the line and a starting LastValue into the
 * shared Common, runs EvaluateCurLine and leaves the messages in the recording surface, which
 * Check compares case by case. Tests that need the optional result, a surface of their own or a
 * kept Evaluator call Engine directly. Expected values come from arithmetic written out in the
 * test, from the literal oracle, or from an evaluation without a kept evaluator. Comparisons are
 * exact, with no tolerance, so a rounding in the wrong place shows up as a failure.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/shared.h"
#include "console/line_entry.h"
#include "formula/engine.h"
#include "tests/literal_engine.h"
#include "tests/support/recording_surface.h"
#include "tests/support/test_elements.h"

using namespace zelk;
using zelk::test::F;
using zelk::test::W;

namespace {

// 10.5 is exact in single precision, so P below is the same number as a double and adds no
// rounding error of its own to the expected values.
constexpr float kPrevious = 10.5F;  // LastValue before each line, P

// One line with its outcome from LastValue = P. The closures capture the test's local weights by
// reference, so a Case must not outlive the test body that builds it.
struct Case {
    std::string line;
    // Leaves out the outermost rounding: Check applies F to the result, as the last store into
    // LastValue would.
    std::function<double()> expected;  // the arithmetic the rules give, with single-precision stores
    // Views, not copies: the texts must outlive the case, as the kErr constants do. An empty list
    // demands that nothing is printed.
    std::vector<std::string_view> messages;
};

// Each test gets a fresh fixture with the sample table filled in, so a test may overwrite rows or
// ElemCount without affecting the others.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { test::Fill(common, test::SampleElements()); }

    // Evaluates one line as console line entry does, from LastValue = P.
    float Enter(const std::string& line, float previous = kPrevious)
    {
        // Set on each call because an evaluation overwrites LastValue; without it a case would
        // start from the result of the case before.
        common.LastValue = previous;
        common.CurLine = line;
        // Messages of earlier lines are dropped, so a look at surface.lines after several calls to
        // Enter sees the last line only.
        surface.lines.clear();
        // A new evaluator for each line keeps these cases free of storage left by another line;
        // the tests with a kept evaluator cover that separately.
        Evaluator evaluator;
        return EvaluateCurLine(common, surface, evaluator);
    }

    // Runs each case from P. The checks are EXPECTs, so one failing case does not hide the rest,
    // and Enter resets the state between them.
    void Check(const std::vector<Case>& cases)
    {
        for (const auto& c : cases) {
            float got = Enter(c.line);
            // A float widens to double without loss, so equality here means that the evaluator's
            // single-precision result is exactly the rounded expectation.
            EXPECT_EQ(static_cast<double>(got), F(c.expected())) << "line \"" << c.line << "\"";
            // The views are copied into strings so that the whole list, its order and its length
            // can be compared at once.
            std::vector<std::string> want(c.messages.begin(), c.messages.end());
            EXPECT_EQ(surface.lines, want) << "line \"" << c.line << "\"";
        }
    }

    Common common;
    test::RecordingSurface surface;
};

const double P = kPrevious;
const std::string_view Unknown = kErrUnknownElement, ElementName = kErrElementName, Paren = kErrParenUsage,
                       Symbol = kErrSymbolUsage, Div0 = kErrDivisionByZero, Overflow = kErrOverflow;

}  // namespace

// Each store into the top-level running value is rounded to single precision,
// which is why the expected values nest F(...) wherever a nested part shares
// LastValue. Parts evaluated "from 0" are double precision throughout.
TEST_F(EngineTest, worked_examples_give_the_values_of_the_rules)
{
    const double H = W("H"), O = W("O"), C = W("C"), N = W("N"), Na = W("Na"), Cl = W("Cl"), S = W("S"),
                 Ca = W("Ca"), Cu = W("Cu");
    const double OH = F(O + F(H));  // "OH" sharing LastValue
    // Two of the less obvious cases: in "(OH)2(CO)3" the first "(" pairs with the last ")", so the
    // group reads OH, faults at the inner ")" and takes the count 3, giving OH * 3. In "2(OH+H)"
    // the coefficient reaches only to the first "+", so "(OH" lacks its ")" and adds 0, then H
    // meets a stray ")": the value is H, with two messages.
    Check({
        {"H2O", [&] { return 2 * H + F(O); }, {}},
        {"CH4", [&] { return C + F(4 * H); }, {}},
        {"NaCl", [&] { return Na + F(Cl); }, {}},
        {"2H2O", [&] { return 2 * (2 * H + O); }, {}},
        {"CuSO4+5H2O", [&] { return Cu + F(S + F(4 * O + F(0 + 5 * (2 * H + O)))); }, {}},
        {"2H2O+NaCl", [&] { return 2 * (2 * H + O) + (Na + Cl); }, {}},
        {"Ca(OH)2", [&] { return Ca + F(OH * 2); }, {}},
        {"Ca(OH)", [&] { return Ca + OH; }, {}},
        {"(NH4)2SO4", [&] { return F(N + F(4 * H)) * 2 + (S + 4 * O); }, {}},
        {"((OH)2C)3", [&] { return F(OH * 2 + C) * 3; }, {}},
        {"Ca(OH)2+2H2O", [&] { return Ca + F(OH * 2 + 2 * (2 * H + O)); }, {}},
        {"(OH)+H2O", [&] { return OH + (0 + (2 * H + O)); }, {}},
        {"O1/2", [&] { return O * 0.5; }, {}},
        {"H3/2O", [&] { return H * 1.5 + F(O); }, {}},
        {"H3/O", [&] { return H * 3 + F(O); }, {}},
        {"18", [] { return 18.0; }, {}},
        {"1/3", [] { return 1.0 / 3.0; }, {}},
        {"2+3", [] { return 5.0; }, {}},
        {"18+H2O", [&] { return 18 + (2 * H + O); }, {}},
        {"*2", [] { return P * 2; }, {}},
        {"/4", [] { return P / 4; }, {}},
        {"-18", [] { return P - 18; }, {}},
        {"+H2O", [&] { return P + (2 * H + O); }, {}},
        {"*2H2O", [] { return P * 2; }, {}},
        {"+", [] { return P; }, {}},
        {"-", [] { return P; }, {}},
        {"*", [] { return 0.0; }, {}},
        {"H0", [&] { return H; }, {}},
        {"H.", [&] { return H; }, {}},
        {"H2+", [&] { return 2 * H; }, {}},
        {"Xx", [] { return 0.0; }, {Unknown}},
        {"h2o", [] { return 0.0; }, {ElementName}},
        {")", [] { return 0.0; }, {Paren}},
        {"(H2O", [] { return 0.0; }, {Paren}},
        {"5+", [] { return 0.0; }, {Symbol}},
        {"H2O)", [&] { return 2 * H + F(O); }, {Paren}},
        {"H2O+Xx", [&] { return 2 * H + F(O); }, {Unknown}},
        {"(OH)2(CO)3", [&] { return OH * 3; }, {Paren}},
        {"2(OH+H)", [&] { return H; }, {Paren, Paren}},
    });
}

// What follows an element or a group is evaluated from 0 and added. "H2O*2" therefore adds 0 * 2
// and stays H2O, while "H2O-1" adds 0 - 1. A leading number multiplies a part that also starts
// from 0: "6-2" is 6 * (0 - 2) = -12 and "2*3" is 2 * (0 * 3) = 0. An empty group leaves the
// running value alone, so "()2" is 2 * 10.5 = 21.
TEST_F(EngineTest, edge_cases_of_blanks_groups_and_operators)
{
    const double H = W("H"), O = W("O"), Ca = W("Ca");
    const double OH = F(O + F(H));
    const double H2O = F(2 * H + F(O));
    Check({
        {"", [] { return P; }, {}},
        {" H2O", [] { return P; }, {}},
        {"\xE2\x80\x83H2O", [] { return P; }, {}},  // a non-ASCII blank is no class either
        {"H2O NaCl", [&] { return H2O; }, {}},
        {"2 H2O", [] { return 0.0; }, {}},
        {"()", [] { return P; }, {}},
        {"()2", [] { return 2 * P; }, {}},
        {"(*2)", [] { return 2 * P; }, {}},
        {"Hx", [] { return 0.0; }, {Unknown}},
        {"H`", [] { return 0.0; }, {Unknown}},
        {"{", [] { return 0.0; }, {ElementName}},
        {"`", [] { return 0.0; }, {ElementName}},
        {"H2O*2", [&] { return H2O; }, {}},
        {"H2O/2", [&] { return H2O; }, {}},
        {"H2O-1", [&] { return 2 * H + F(O - 1); }, {}},
        {"(H2O)*2", [&] { return H2O; }, {}},
        {"(H2O)-1", [&] { return H2O - 1; }, {}},
        {"2*3", [] { return 0.0; }, {}},
        {"2*H2O", [] { return 0.0; }, {}},
        {"6-2", [] { return -12.0; }, {}},
        {"Ca(OH)2 ", [&] { return Ca + F(OH * 2); }, {}},
        {"(OH)0", [&] { return OH; }, {}},
        {"(OH)2+", [&] { return OH * 2; }, {}},
        {"*2.5e1", [] { return P * 25; }, {}},
        {"* 2 0", [] { return P * 20; }, {}},
        {"*-2", [] { return P * -2; }, {}},
    });
}

// The faulting part counts as 0 and prints one message: "H1/0" loses its H as well, while
// "H2O+1/0" keeps the H2O before the "+". An operator without a number reads 0, which makes "/"
// and "/H2O" divisions by zero too.
TEST_F(EngineTest, division_by_zero_stops_the_part_it_stands_in)
{
    const double H = W("H"), O = W("O");
    Check({
        {"/0", [] { return 0.0; }, {Div0}},
        {"/", [] { return 0.0; }, {Div0}},
        {"/H2O", [] { return 0.0; }, {Div0}},
        {"1/0", [] { return 0.0; }, {Div0}},
        {"0/0", [] { return 0.0; }, {Div0}},
        {"3/.", [] { return 0.0; }, {Div0}},
        {"H1/0", [] { return 0.0; }, {Div0}},
        {"(H)1/0", [] { return 0.0; }, {Div0}},
        {"H2O+1/0", [&] { return 2 * H + F(O); }, {Div0}},
        {"2H2O+/0", [&] { return 2 * (2 * H + O); }, {Div0}},
    });
}

TEST_F(EngineTest, values_beyond_range_are_overflow_faults_never_infinite)
{
    // The three numbers are 1e39, beyond single range; 1e300, within double range but with a
    // square beyond it; and 1e400, beyond double range as read.
    const std::string big40 = "1" + std::string(39, '0');
    const std::string big300 = "1" + std::string(300, '0');
    const std::string big400 = "1" + std::string(400, '0');
    // "*1" with 38 zeros reads 1e38, which fits, but 10.5 * 1e38 does not. The last three numbers
    // probe the rounding edge: FLT_MAX itself, the last double that still rounds down to it, and
    // the point halfway to the next step, 2^128 - 2^103, where round-to-even goes up and out of
    // range.
    Check({
        {big40, [] { return 0.0; }, {Overflow}},
        {big400, [] { return 0.0; }, {Overflow}},
        {"*1" + std::string(38, '0'), [] { return 0.0; }, {Overflow}},
        {"*" + big400, [] { return 0.0; }, {Overflow}},
        {big300 + "(" + big300 + ")", [] { return 0.0; }, {Overflow}},
        {"2(" + big400 + ")", [] { return 0.0; }, {Overflow}},
        // FLT_MAX itself fits, and so does anything that rounds down to it.
        {"340282346638528859811704183484516925440", [] { return FLT_MAX; }, {}},
        {"340282356779733623858607532500980858880", [] { return FLT_MAX; }, {}},
        {"340282356779733661637539395458142568448", [] { return 0.0; }, {Overflow}},
    });
    // A quotient of two numbers beyond single range is fine: only stores are limited.
    EXPECT_EQ(Enter(big40 + "/" + big40 + "0"), 0.1F);
    EXPECT_TRUE(surface.lines.empty());
}

TEST_F(EngineTest, running_value_rounding_happens_at_every_store)
{
    // 1/3 is stored into LastValue as a float; the next line reads that float.
    Enter("1/3", 0);
    EXPECT_EQ(common.LastValue, static_cast<float>(1.0 / 3.0));
    // The argument is the value left by the line before, so the two calls behave like two lines
    // entered one after the other.
    float v = Enter("*3", common.LastValue);
    EXPECT_EQ(static_cast<double>(v), F(static_cast<double>(static_cast<float>(1.0 / 3.0)) * 3));
    // A group at the start of a line shares LastValue: the inner store rounds.
    v = Enter("(/3)5", 1.0F);
    // Storing 1/3 as a float first gives about 0.33333334, and five times that rounds to
    // 1.6666667461. Five times the double 1/3 rounds to 1.6666666269, one step lower, so the case
    // shows whether the inner store took place.
    EXPECT_EQ(static_cast<double>(v), F(F(1.0 / 3.0) * 5));
    EXPECT_NE(F(F(1.0 / 3.0) * 5), F((1.0 / 3.0) * 5)) << "the case must tell the two apart";
    // A part evaluated from 0 is double precision: no rounding inside it.
    v = Enter("1(/3)", 1.0F);
    // The coefficient makes the group a part from 0, so the division is 0 / 3 and the 1.0 in
    // LastValue plays no role.
    EXPECT_EQ(v, 0.0F) << "inside a part from 0 the running value starts at 0";
    v = Enter("2(1/3)5", 1.0F);  // from 0: (1/3) then 5 × (1/3), both double
    EXPECT_EQ(static_cast<double>(v), F(2 * ((1.0 / 3.0) * 5)));
}

// A fault does not always clear the running value. A bad element name is found before anything is
// stored and leaves 7, while an unknown symbol is found after the store of 0. The same m serves
// both calls, so the second one really starts from 7.
TEST_F(EngineTest, running_value_after_a_fault_is_as_the_rules_leave_it)
{
    float m = 7.0F;
    EXPECT_FALSE(Engine("h", m, {common.ElemDat, common.ElemCount}, surface).has_value());
    EXPECT_EQ(m, 7.0F);
    EXPECT_FALSE(Engine("Xx", m, {common.ElemDat, common.ElemCount}, surface).has_value());
    EXPECT_EQ(m, 0.0F) << "the element branch stores 0 before the look-up";
    Enter("Xx", 5.0F);
    EXPECT_EQ(common.LastValue, 0.0F);
}

TEST_F(EngineTest, empty_table_makes_every_symbol_unknown)
{
    // Only the count changes; the rows keep their texts, so the look-up must respect ElemCount
    // rather than the contents of the table.
    common.ElemCount = 0;
    // The first unknown symbol ends its part, so "H2O" prints one message, not two. In "2H2O+NaCl"
    // the parts on either side of the "+" fault separately.
    Check({{"H2O", [] { return 0.0; }, {Unknown}}, {"2H2O+NaCl", [] { return 0.0; }, {Unknown, Unknown}}});
}

TEST_F(EngineTest, weight_without_number_counts_as_zero_and_first_duplicate_wins)
{
    // Row 10 has a weight text without a number. Row 11 repeats a symbol that an earlier row
    // already holds, with a weight that would be noticed if it were picked.
    common.ElemDat.Set(10, 1, "Zz");
    common.ElemDat.Set(10, 3, "heavy");
    common.ElemDat.Set(11, 1, "H");
    common.ElemDat.Set(11, 3, "99");
    common.ElemCount = 11;
    // The value would also be 0 after a fault; the empty message list on the next line is what
    // shows that the symbol was found and weighed 0 * 2.
    EXPECT_EQ(Enter("Zz2"), 0.0F);
    EXPECT_TRUE(surface.lines.empty());
    EXPECT_EQ(static_cast<double>(Enter("H")), F(W("H")));
    // Rows beyond ElemCount are not looked at.
    common.ElemCount = 9;
    Enter("Zz");
    EXPECT_EQ(surface.lines, std::vector<std::string>{std::string(Unknown)});
}

// Long and deep lines: the value the rules give, computed here by walking the
// right-associated chain from its end.
TEST_F(EngineTest, long_flat_formulas_evaluate_without_recursion)
{
    const double H = W("H"), O = W("O");
    // Three characters per repeat give lines of just over one million and ten million characters,
    // so one nested call per token would exhaust an ordinary stack.
    for (std::size_t reps : {std::size_t{333'334}, std::size_t{3'333'334}}) {
        std::string line;
        line.reserve(reps * 3);
        for (std::size_t i = 0; i < reps; ++i)
            line += "H2O";
        // r is the value of the text to the right of the current position. The first pass handles
        // the last "H2O", whose O has nothing after it; each later pass adds O and then 2 * H in
        // front. Summing from the left would round differently and miss the exact value.
        double r = 0;
        for (std::size_t i = 0; i < reps; ++i) {
            r = (i == 0) ? F(O) : F(O + r);
            r = F(2 * H + r);
        }
        EXPECT_EQ(static_cast<double>(Enter(line)), r) << line.size() << " characters";
        EXPECT_TRUE(surface.lines.empty());
    }
}

TEST_F(EngineTest, deep_nesting_evaluates_without_recursion)
{
    const std::size_t depth = 100'000;
    std::string line = std::string(depth, '(') + "H2O" + std::string(depth, ')');
    // Groups without a count add no arithmetic, and rounding a value that is already single
    // changes nothing, so the depth leaves no mark on the result.
    EXPECT_EQ(static_cast<double>(Enter(line)), F(2 * W("H") + F(W("O"))));
    // Each closing parenthesis carries the count 1, so every level has a multiplication to finish,
    // yet the value stays H.
    std::string counted = std::string(depth, '(') + "H";
    for (std::size_t i = 0; i < depth; ++i)
        counted += ")1";
    EXPECT_EQ(static_cast<double>(Enter(counted)), F(W("H")));
    std::string coefficients;
    for (std::size_t i = 0; i < depth; ++i)
        coefficients += "1(";
    // The only "+" stands at the far end, after every coefficient and group, and adds nothing to
    // the value, as in "H2+".
    coefficients += "H" + std::string(depth, ')') + "+";
    EXPECT_EQ(static_cast<double>(Enter(coefficients)), F(W("H")));
    EXPECT_TRUE(surface.lines.empty());
}

// The deepest lines at the length up to which the pending work fits in the
// stacks a short line gets, and just beyond it: every byte a step that
// waits, as the literal rules give it.
TEST_F(EngineTest, the_deepest_lines_around_the_short_line_length_evaluate_as_the_rules_say)
{
    const ElementSource elements{common.ElemDat, common.ElemCount};
    // The cut after the loop makes the length exact even when it splits a piece: "2H2(" cut to 255
    // bytes ends in "2H2".
    const auto repeat = [](std::string_view piece, std::size_t length) {
        std::string line;
        while (line.size() < length)
            line += piece;
        line.resize(length);
        return line;
    };
    // One length below the limit, the limit itself and one above it, so that both ways of holding
    // the pending work are used on the same patterns.
    for (std::size_t length : {255U, 256U, 257U}) {
        const std::vector<std::string> lines = {
            repeat("+", length),      repeat("H+", length),  repeat("+H", length),     repeat("(", length - 1) + "H",
            repeat("2(", length - 1) + "H", repeat("2+", length), repeat("1H+", length), repeat("HO", length),
            repeat("(H)2+", length),  repeat("2H2(", length) + "O"};
        for (const std::string& line : lines) {
            float running = kPrevious, oracleRunning = kPrevious;
            test::RecordingSurface out, oracleOut;
            const std::optional<double> v = Engine(line, running, elements, out);
            const std::optional<double> want =
                test::LiteralEngine(line, oracleRunning, common.ElemDat, common.ElemCount, oracleOut);
            // The optionals are compared whole, so a value on one side and none on the other fails
            // as well.
            EXPECT_EQ(v, want) << line;
            EXPECT_EQ(running, oracleRunning) << line;
            EXPECT_EQ(out.lines, oracleOut.lines) << line;
        }
    }
}

// A print surface that evaluates a line of its own while the evaluator
// prints: neither evaluation disturbs the other's pending work.
TEST_F(EngineTest, a_surface_that_evaluates_while_printing_leaves_the_line_intact)
{
    // Each message starts a complete second evaluation from inside the outer one, at the moment
    // when the outer one still has steps waiting.
    class Nesting : public PrintSurface {
    public:
        explicit Nesting(const Common& c) : common(c) {}
        void Print(std::string_view line) override
        {
            lines.emplace_back(line);
            float running = 0;
            // The inner evaluation prints to a surface of its own; printing to this one would call
            // Print again from within Print.
            test::RecordingSurface quiet;
            // -1 marks an inner evaluation without a value, which the expected weight cannot
            // equal.
            inner.push_back(Engine("CuSO4+5H2O", running, {common.ElemDat, common.ElemCount}, quiet).value_or(-1));
        }
        void Cls() override {}
        const Common& common;
        std::vector<std::string> lines;
        std::vector<double> inner;
    } nesting(common);
    // Faults at several depths: inside a group with a count, after a "+", at the end.
    const std::string line = "(2H2O+Xx)3+(h)+NaCl+5+";
    float running = kPrevious, oracleRunning = kPrevious;
    test::RecordingSurface oracleOut;
    const std::optional<double> v = Engine(line, running, {common.ElemDat, common.ElemCount}, nesting);
    const std::optional<double> want = test::LiteralEngine(line, oracleRunning, common.ElemDat, common.ElemCount, oracleOut);
    EXPECT_EQ(v, want);
    EXPECT_EQ(running, oracleRunning);
    EXPECT_EQ(nesting.lines, oracleOut.lines);
    EXPECT_GE(nesting.lines.size(), 2U) << "faults with work pending around them";
    const double H = W("H"), O = W("O"), Cu = W("Cu"), S = W("S");
    const double inner = F(Cu + F(S + F(4 * O + F(0 + 5 * (2 * H + O)))));
    // One inner result per message, each the undisturbed value of "CuSO4+5H2O", so an inner
    // evaluation harmed by the outer one fails here.
    EXPECT_EQ(nesting.inner, std::vector<double>(nesting.lines.size(), inner));
}

// The same with one evaluator for both and lines too long to go without its
// storage: the inner evaluation finds the storage lent to the outer one and
// works in storage of its own, and the evaluator serves the next lines.
TEST_F(EngineTest, one_evaluator_serves_a_surface_that_evaluates_while_printing)
{
    // 60 pieces of 6 bytes and 4 more make 364 bytes, beyond the 256 up to which a line can do
    // without the evaluator's storage.
    std::string innerLine;
    for (int i = 0; i < 60; ++i)
        innerLine += "CuSO4+";
    innerLine += "5H2O";
    const ElementSource elements{common.ElemDat, common.ElemCount};
    test::RecordingSurface quiet;
    float innerRunning = 0;
    // The reference value is taken without the shared evaluator and before any nesting.
    const double innerWant = Engine(innerLine, innerRunning, elements, quiet).value_or(-1);

    Evaluator evaluator;
    class Nesting : public PrintSurface {
    public:
        // The evaluator and the line are held by reference: the evaluator must be the very one
        // that the outer call uses, and both must outlive this surface.
        Nesting(ElementSource e, Evaluator& ev, const std::string& l) : elements(e), evaluator(ev), line(l) {}
        void Print(std::string_view message) override
        {
            lines.emplace_back(message);
            float running = 0;
            test::RecordingSurface out;
            inner.push_back(Engine(line, running, elements, out, evaluator).value_or(-1));
        }
        void Cls() override {}
        ElementSource elements;
        Evaluator& evaluator;
        const std::string& line;
        std::vector<std::string> lines;
        std::vector<double> inner;
    } nesting(elements, evaluator, innerLine);
    // Faults with work pending around them, early in a line of 300 bytes or more.
    std::string line = "(2H2O+Xx)3+(h)+";
    for (int i = 0; i < 60; ++i)
        line += "NaCl+";
    line += "5+";
    // Guards the premise of the test: a shorter line would not borrow the evaluator's storage, and
    // the nested use would go untested.
    ASSERT_GT(line.size(), 256U);
    // The second round starts with whatever storage the first one left in the evaluator.
    for (int round = 0; round < 2; ++round) {
        float running = kPrevious, oracleRunning = kPrevious;
        test::RecordingSurface oracleOut;
        nesting.lines.clear();
        nesting.inner.clear();
        const std::optional<double> v = Engine(line, running, elements, nesting, evaluator);
        const std::optional<double> want =
            test::LiteralEngine(line, oracleRunning, common.ElemDat, common.ElemCount, oracleOut);
        EXPECT_EQ(v, want) << "round " << round;
        EXPECT_EQ(running, oracleRunning) << "round " << round;
        EXPECT_EQ(nesting.lines, oracleOut.lines) << "round " << round;
        EXPECT_GE(nesting.lines.size(), 2U) << "round " << round;
        EXPECT_EQ(nesting.inner, std::vector<double>(nesting.lines.size(), innerWant)) << "round " << round;
    }
    float running = 0;
    // After the nested rounds the evaluator takes a long line directly and must give the same
    // value as before them.
    EXPECT_EQ(Engine(innerLine, running, elements, quiet, evaluator), innerWant);
}

// An evaluator kept from line to line gives every line the value it has
// without one: lines that grow its storage far (deep, long and flat) and
// the short and long lines after them.
TEST_F(EngineTest, a_kept_evaluator_gives_the_values_of_a_fresh_one)
{
    const ElementSource elements{common.ElemDat, common.ElemCount};
    // Every seventh piece opens a new term with "+5H2O"; the result is a line of 500,000 bytes
    // with little nesting and many coefficients.
    std::string flat;
    for (int i = 0; i < 100'000; ++i)
        flat += i % 7 == 6 ? "+5H2O" : "CuSO4";
    // Every ")2" doubles a weight of about 18, which leaves single range after some 124 levels, so
    // this line runs into overflow with most of its 50,000 groups still open.
    std::string deep = std::string(50'000, '(') + "H2O";
    for (int i = 0; i < 50'000; ++i)
        deep += ")2";
    std::string mid;
    for (int i = 0; i < 100; ++i)
        mid += "(NH4)2SO4+2H2O+";
    mid += "Xx";
    // The order matters: short lines follow the ones that grow the storage, deep comes back after
    // other lines, and "*2" at the end depends on the running value alone.
    const std::vector<std::string> lines = {flat, "CuSO4+5H2O", deep, mid, "Ca(OH)2", flat.substr(0, 4000), deep, "*2"};
    // Declared outside both loops, so the second round meets storage that the whole first round
    // has shaped.
    Evaluator evaluator;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& line : lines) {
            float fresh = kPrevious, kept = kPrevious;
            test::RecordingSurface freshOut, keptOut;
            const std::optional<double> want = Engine(line, fresh, elements, freshOut);
            EXPECT_EQ(Engine(line, kept, elements, keptOut, evaluator), want) << line.size() << " bytes";
            EXPECT_EQ(kept, fresh) << line.size() << " bytes";
            EXPECT_EQ(keptOut.lines, freshOut.lines) << line.size() << " bytes";
            EngineTrace trace;
            trace.composition = true;
            // The evaluation above has overwritten kept and filled keptOut; both are reset so that
            // the traced run starts from the same state.
            kept = kPrevious;
            keptOut.lines.clear();
            EXPECT_EQ(Engine(line, kept, elements, keptOut, trace, evaluator), want) << line.size() << " bytes";
            EXPECT_EQ(kept, fresh) << line.size() << " bytes";
            EXPECT_EQ(keptOut.lines, freshOut.lines) << line.size() << " bytes";
        }
    }
}

// A number that is not negative gets a blank where the minus sign would stand, hence two blanks
// after "=" for 18.015 and one before -2.5.
TEST(ResultLine, is_equals_blank_and_number_text)
{
    EXPECT_EQ(ResultLine(18.015F), "=  18.015");
    EXPECT_EQ(ResultLine(-2.5F), "= -2.5");
    EXPECT_EQ(ResultLine(0.0F), "=  0");
    EXPECT_EQ(ResultLine(-1.17549435e-38F), "= -1.175494E-38");
    // The argument is the float nearest to 58.44, written out in full; the text drops the tail
    // beyond seven significant digits and the zeros before it.
    EXPECT_EQ(ResultLine(58.44000244140625F), "=  58.44");
    char line[kResultLineCapacity];
    for (float f : {18.015F, -2.5F, 0.0F, -3.4028235e38F, 1e-5F}) {
        const std::size_t n = ResultLineTo(line, f);
        // The string is built from the returned length, so the check does not depend on a
        // terminating NUL in the buffer.
        EXPECT_EQ(std::string(line, n), ResultLine(f));
    }
}
