#include "runtime/side_thread.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace zelk {
namespace {

cpu_set_t Affinity()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    return set;
}

std::vector<int> Members(const cpu_set_t& set)
{
    std::vector<int> members;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            members.push_back(cpu);
    }
    return members;
}

// Confines the test's thread to some of its processors, and gives it back
// all of them at the end.
class Confined {
public:
    explicit Confined(const std::vector<int>& cpus) : before_(Affinity())
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu : cpus)
            CPU_SET(cpu, &set);
        ok_ = ::sched_setaffinity(0, sizeof set, &set) == 0;
    }
    ~Confined() { (void)::sched_setaffinity(0, sizeof before_, &before_); }
    Confined(const Confined&) = delete;
    Confined& operator=(const Confined&) = delete;
    bool ok() const { return ok_; }

private:
    cpu_set_t before_;
    bool ok_ = false;
};

TEST(RunBeside, GivesTheResultOfTheWorkDoneOnAnotherThread)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::future<std::thread::id> ran = RunBeside([] { return std::this_thread::get_id(); });
    EXPECT_NE(ran.get(), caller);
    EXPECT_EQ(RunBeside([] { return 6 * 7; }).get(), 42);
}

// The processors a thread may use after KeepOffProcessor(leave), for a
// thread that could use `confinedTo` of the test's processors.
TEST(KeepOffProcessor, TakesAwayOnlyThatProcessorAndNeverTheLast)
{
    const std::vector<int> all = Members(Affinity());
    struct Case {
        std::size_t confinedTo;
        int leave;  // an index into the confined processors; -1: no processor, -2: one not among them
        bool left;  // whether the processor is taken away
    };
    const Case cases[] = {
        {1, 0, false},  // the only one: kept
        {2, 0, true},  {2, 1, true}, {all.size(), 0, true},
        {2, -1, false}, {2, -2, false},
    };
    for (const Case& c : cases) {
        if (c.confinedTo > all.size() || (c.leave == -2 && all.size() < 3))
            continue;
        SCOPED_TRACE(testing::Message() << c.confinedTo << " processors, leaving " << c.leave);
        const std::vector<int> cpus(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.confinedTo));
        const Confined confined(cpus);
        ASSERT_TRUE(confined.ok());
        const int leave = c.leave >= 0 ? cpus[static_cast<std::size_t>(c.leave)] : c.leave == -1 ? -1 : all.back();
        std::vector<int> after;
        bool ok = false;
        std::thread([&] {  // a thread of its own, which starts with the confined processors
            ok = KeepOffProcessor(leave);
            after = Members(Affinity());
        }).join();
        EXPECT_TRUE(ok);
        std::vector<int> expected = cpus;
        if (c.left)
            expected.erase(std::find(expected.begin(), expected.end(), leave));
        EXPECT_EQ(after, expected);
    }
}

TEST(RunBeside, StartsTheWorkOffTheCallersProcessor)
{
    const std::vector<int> all = Members(Affinity());
    if (all.size() < 2)
        GTEST_SKIP() << "one processor only";
    const Confined confined({all[0], all[1]});
    ASSERT_TRUE(confined.ok());
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int before = CurrentProcessor();
        std::future<std::vector<int>> side = RunBeside([] { return Members(Affinity()); });
        const std::vector<int> allowed = side.get();
        if (CurrentProcessor() != before)
            continue;  // moved meanwhile: which one it left is not known
        EXPECT_EQ(allowed, std::vector<int>{before == all[0] ? all[1] : all[0]});
        return;
    }
    GTEST_SKIP() << "the test's thread kept moving between its two processors";
}

}  // namespace
}  // namespace zelk
