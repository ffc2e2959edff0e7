// The affine form a value carries and what is derived from it: counts,
// masses, shares and the Hill formula.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/composition.h"
#include "tests/support/test_elements.h"

namespace zelk {
namespace {

using test::W;

// Each test gets a fresh fixture object from gtest, and so a table of its own, filled again in
// SetUp. That is why one test can change oxygen's weight without disturbing the others. The
// expected values come from W, so no weights are written out here.
class CompositionTest : public ::testing::Test {
protected:
    void SetUp() override { test::Fill(table, test::SampleElements()); }

    // The row of a sample element.
    static int Row(const std::string& symbol)
    {
        // Table rows count from 1 in the order of the sample list, so the first sample element is
        // row 1. A symbol that is not in the list fails the test but does not stop it, and gives
        // 0, which is no sample element's row.
        const auto& rows = test::SampleElements();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].first == symbol)
                return static_cast<int>(i) + 1;
        }
        ADD_FAILURE() << "no sample element " << symbol;
        return 0;
    }
    // A form from (symbol, count) pairs added one by one, in the order given.
    static AffineForm Form(const std::vector<std::pair<std::string, double>>& parts, double c0 = 0.0)
    {
        // The pairs go through Add one at a time, so a symbol given twice exercises the merging
        // too: O 4 and later O 5 become one term with count 9.
        AffineForm f = AffineForm::Constant(c0);
        for (const auto& [symbol, count] : parts)
            f.Add(AffineForm::Element(Row(symbol), count));
        return f;
    }

    ElementTable table;
};

TEST_F(CompositionTest, adding_forms_merges_equal_rows_and_drops_counts_that_cancel)
{
    // H 2 and H -2 cancel, so that term must go entirely. The others keep the order in which they
    // were first added: O, S, then Cu.
    AffineForm f = Form({{"O", 1}, {"H", 2}, {"S", 1}});
    f.Add(Form({{"H", -2}, {"Cu", 1}}, 5.0));
    ASSERT_EQ(f.terms().size(), 3U);
    EXPECT_EQ(f.terms()[0].row, Row("O"));
    EXPECT_EQ(f.terms()[1].row, Row("S"));
    EXPECT_EQ(f.terms()[2].row, Row("Cu"));
    EXPECT_EQ(f.constant(), 5.0);
    // The comparison is exact, so the expected sum starts with the constant and adds the weights
    // in term order; another order could round differently.
    EXPECT_EQ(f.Evaluate(table), 5.0 + W("O") + W("S") + W("Cu"));
}

TEST_F(CompositionTest, scaling_multiplies_constant_and_counts_and_zero_empties_the_form)
{
    AffineForm f = Form({{"H", 2}, {"O", 1}}, 3.0);
    // Halving is exact in binary, so the scaled form can be compared with == to one built from 1,
    // 0.5 and 1.5.
    f.Scale(0.5);
    EXPECT_EQ(f, Form({{"H", 1}, {"O", 0.5}}, 1.5));
    f.Scale(0.0);
    EXPECT_FALSE(f.HoldsElements());
    EXPECT_EQ(f.constant(), 0.0);
}

TEST_F(CompositionTest, hill_order_puts_carbon_and_hydrogen_first_only_when_carbon_is_there)
{
    // This local Row hides the fixture's Row function inside this test only; Form still calls the
    // function.
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, double>> parts;
        std::string hill;
        std::vector<std::string> order;
    };
    // Without carbon, hydrogen takes its alphabetical place, as in CuH10O9S. The shares must come
    // in the same order as the formula, and a count of 0.00001, which rounds to 0.0000, is missing
    // from both.
    const std::vector<Row> rows = {
        {"copper sulfate pentahydrate", {{"Cu", 1}, {"S", 1}, {"O", 4}, {"H", 10}, {"O", 5}}, "CuH10O9S", {"Cu", "H", "O", "S"}},
        {"glucose", {{"C", 6}, {"H", 12}, {"O", 6}}, "C6H12O6", {"C", "H", "O"}},
        {"ammonium sulfate", {{"N", 2}, {"H", 8}, {"S", 1}, {"O", 4}}, "H8N2O4S", {"H", "N", "O", "S"}},
        {"salt, count 1 not written", {{"Na", 1}, {"Cl", 1}}, "ClNa", {"Cl", "Na"}},
        {"carbon without hydrogen", {{"O", 2}, {"C", 1}}, "CO2", {"C", "O"}},
        {"chloroform: C, H, then the rest", {{"Cl", 3}, {"H", 1}, {"C", 1}}, "CHCl3", {"C", "H", "Cl"}},
        {"fractions to 4 decimals", {{"O", 0.5}, {"H", 1.0 / 3.0}}, "H0.3333O0.5", {"H", "O"}},
        {"a count that shows as 0 is left out", {{"O", 1}, {"H", 0.00001}}, "O", {"O"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CompositionView view = Describe(Form(row.parts), table);
        EXPECT_EQ(view.hill, row.hill);
        std::vector<std::string> order;
        for (const ElementShare& s : view.shares)
            order.push_back(s.symbol);
        EXPECT_EQ(order, row.order);
    }
}

TEST_F(CompositionTest, masses_are_count_times_weight_and_shares_add_up_to_the_element_mass)
{
    const CompositionView view = Describe(Form({{"H", 2}, {"O", 1}}, 7.0), table);
    ASSERT_EQ(view.shares.size(), 2U);
    EXPECT_EQ(view.shares[0].symbol, "H");
    EXPECT_EQ(view.shares[0].mass, 2 * W("H"));
    EXPECT_EQ(view.shares[1].mass, W("O"));
    // The constant of the form is no element's: the shares are of the elements' mass.
    EXPECT_EQ(view.elementMass, 2 * W("H") + W("O"));
    EXPECT_DOUBLE_EQ(view.shares[0].percent, 2 * W("H") / (2 * W("H") + W("O")) * 100);
    EXPECT_DOUBLE_EQ(view.shares[0].percent + view.shares[1].percent, 100.0);
}

// zelk-cli describes one row's value after another into the same view: each
// must come out as a view of its own would, whatever the one before held,
// and a weight changed in the table in between counts at once.
TEST_F(CompositionTest, a_view_described_into_again_holds_only_the_new_value)
{
    // Neighbours differ in kind and number of shares, so leftovers from the previous value would
    // show: three shares, two, unknown, four, none, one.
    const std::vector<AffineForm> forms = {
        Form({{"C", 6}, {"H", 12}, {"O", 6}}), Form({{"Na", 1}, {"Cl", 1}}), AffineForm::Unknown(),
        Form({{"Cu", 1}, {"S", 1}, {"O", 9}, {"H", 10}}), AffineForm::Constant(18.0), Form({{"O", 0.5}})};
    CompositionView view;
    // Two passes over the six forms: the second starts at i = 6 with the new oxygen weight and
    // also puts glucose after the single-share form.
    for (std::size_t i = 0; i < 2 * forms.size(); ++i) {
        const AffineForm& form = forms[i % forms.size()];
        if (i == forms.size())
            table.Set(Row("O"), kWeightColumn, "16.5");
        SCOPED_TRACE(i);
        Describe(form, table, view);
        const CompositionView fresh = Describe(form, table);
        EXPECT_EQ(view.known, fresh.known);
        EXPECT_EQ(view.hill, fresh.hill);
        EXPECT_EQ(view.elementMass, fresh.elementMass);
        ASSERT_EQ(view.shares.size(), fresh.shares.size());
        for (std::size_t k = 0; k < view.shares.size(); ++k) {
            EXPECT_EQ(view.shares[k].symbol, fresh.shares[k].symbol);
            EXPECT_EQ(view.shares[k].mass, fresh.shares[k].mass);
            EXPECT_EQ(view.shares[k].percent, fresh.shares[k].percent);
        }
        // Comparing with a fresh view would miss an old weight used by both, so this checks a
        // known number. Only the last form has O as its first term, so it runs at i = 11 and
        // expects 0.5 * 16.5 = 8.25.
        if (i > forms.size() && form.known() && form.HoldsElements() && form.terms()[0].row == Row("O")) {
            EXPECT_EQ(view.shares[0].mass, 0.5 * 16.5);
        }
    }
}

TEST_F(CompositionTest, a_form_without_elements_describes_nothing)
{
    const CompositionView view = Describe(AffineForm::Constant(18.0), table);
    EXPECT_TRUE(view.shares.empty());
    EXPECT_EQ(view.hill, "");
    EXPECT_EQ(view.elementMass, 0.0);
}

TEST(CountText, writes_up_to_four_decimals_without_trailing_zeros)
{
    // Trimming must stop at the decimal point, so 10 keeps its zero, and a tiny negative count
    // must give "0", not "-0".
    const std::vector<std::pair<double, std::string>> rows = {
        {2, "2"}, {0.5, "0.5"}, {1.0 / 3.0, "0.3333"}, {2.00001, "2"}, {1.23456, "1.2346"},
        {10, "10"}, {-2, "-2"}, {-0.00001, "0"}, {12.5, "12.5"},
    };
    for (const auto& [count, text] : rows)
        EXPECT_EQ(CountText(count), text) << count;
}

TEST(CompositionTexts, masses_show_seven_digits_of_single_precision_and_percents_two_decimals)
{
    EXPECT_EQ(MassText(18.015), "18.015");
    EXPECT_EQ(MassText(58.44), "58.44");  // the single-precision 58.440002 shows as 58.44
    EXPECT_EQ(MassText(1.0 / 3.0), "0.3333333");
    EXPECT_EQ(MassText(-2.5), "-2.5");
    EXPECT_EQ(MassText(0.0), "0");
    // Unlike counts and masses, percents keep their trailing zeros.
    EXPECT_EQ(PercentText(11.1906), "11.19");
    EXPECT_EQ(PercentText(100.0), "100.00");
    EXPECT_EQ(PercentText(0.004), "0.00");
}

}  // namespace
}  // namespace zelk
