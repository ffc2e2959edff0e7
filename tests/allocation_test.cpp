// The evaluator, the element look-up and the number text allocate nothing
// once the evaluator's storage has grown to what the lines need. This binary
// replaces the global operator new to count the allocations of this thread.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "common/shared.h"
#include "console/line_entry.h"
#include "formula/engine.h"
#include "formula/tokens.h"
#include "runtime/text.h"
#include "tests/support/test_elements.h"

namespace {
thread_local long tAllocations = 0;
}  // namespace

void* operator new(std::size_t size)
{
    ++tAllocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace zelk;

namespace {

// Counts messages without keeping them, so that printing allocates nothing.
class CountingSurface : public PrintSurface {
public:
    void Print(std::string_view) override { ++printed; }
    void Cls() override {}
    int printed = 0;
};

template <class F>
long AllocationsOf(F&& f)
{
    const long before = tAllocations;
    f();
    return tAllocations - before;
}

}  // namespace

TEST(Allocation, counting_works)
{
    EXPECT_GT(AllocationsOf([] { std::vector<int> v(100); }), 0) << "operator new is not replaced";
}

TEST(Allocation, evaluating_lines_allocates_nothing_after_the_first_ones)
{
    Common common;
    common.ElemCount = static_cast<std::int16_t>(test::Fill(common.ElemDat, test::SampleElements()));
    CountingSurface surface;
    const std::vector<std::string> lines = {
        "H2O", "CuSO4+5H2O", "Ca(OH)2", "(NH4)2SO4", "((OH)2C)3", "2H2O+NaCl", "*2", "/4", "-18", "+H2O",
        "1/3", "O1/2", "Xx", "h2o", ")", "(H2O", "5+", "(OH)2(CO)3", "2(OH+H)", "/0", "* 2 0",
        "1" + std::string(40, '0'), std::string(50, '(') + "H" + std::string(50, ')'), "H2O NaCl", ""};
    auto all = [&] {
        for (const auto& line : lines) {
            float running = 10.5F;
            (void)Engine(line, running, {common.ElemDat, common.ElemCount}, surface);
        }
    };
    all();  // the storage grows here
    EXPECT_EQ(AllocationsOf(all), 0);
    EXPECT_GT(surface.printed, 0) << "the faulty lines must have printed";

    // A very deep line may grow the storage beyond what is kept; usual lines
    // afterwards are again free of allocations once it has grown back.
    std::string deep = std::string(200000, '(') + "H" + std::string(200000, ')');
    float running = 0;
    EXPECT_EQ(Engine(deep, running, {common.ElemDat, common.ElemCount}, surface), test::F(test::W("H")));
    all();
    EXPECT_EQ(AllocationsOf(all), 0);
}

TEST(Allocation, look_up_counts_and_number_text_allocate_nothing)
{
    ElementTable table;
    const int count = test::Fill(table, test::SampleElements());
    (void)table.Find("H", count);  // the first look-up after a change fills the index
    char buf[kResultLineCapacity];
    double sum = 0;
    EXPECT_EQ(AllocationsOf([&] {
                  for (std::string_view s : {"H", "Na", "Cl", "Xx", "Uuo", "", "h"}) {
                      if (auto hit = table.Find(s, count))
                          sum += hit->weight;
                  }
                  for (std::string_view t : {"12", "1.5", "1 2", "- 5", "1.5e3", "2e", "0.00000000000000000000001"})
                      sum += Val(t);
                  std::string_view count = "3/2H";
                  sum += Suji(count).value_or(0);
                  for (float f : {18.015F, -2.5F, 1e-7F, 3.4e38F, 0.0F})
                      sum += static_cast<double>(StrTo(buf, f) + ResultLineTo(buf, f));
              }),
              0);
    EXPECT_GT(sum, 0);
}
