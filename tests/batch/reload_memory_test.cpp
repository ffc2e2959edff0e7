// A reload whose table does not fit into memory. This binary replaces the
// global operator new so that a test can make the requests of 64 KiB up to
// the run's own buffers (1 MiB and more, taken at its start) fail on its
// thread: the element data file's read buffer is one, and the evaluation of
// a line and the writing of its answer make none.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "batch/run.h"
#include "batch/streams.h"
#include "tests/batch/string_streams.h"
#include "common/shared.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_elements.h"

namespace {
thread_local std::size_t tFailFrom = 0;  // requests of this size or more fail; 0: none
constexpr std::size_t kRunBuffers = std::size_t{1} << 20;
}  // namespace

void* operator new(std::size_t size)
{
    if (tFailFrom != 0 && size >= tFailFrom && size < kRunBuffers)
        throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace zelk::batch {
namespace {

struct Ran {
    std::string results;
    std::string messages;
    int status;
    Common common;
};

Ran RunWithFailingLoads(const std::vector<std::string>& lines)
{
    Ran ran{{}, {}, 0, {}};
    ran.common.ElemCount = static_cast<std::int16_t>(test::Fill(ran.common.ElemDat, test::SampleElements()));
    StringOutput results;
    StringOutput messages;
    Presentation show;
    show.source = "-";
    tFailFrom = std::size_t{64} * 1024;
    const Outcome o = RunLines(ran.common, lines, results, messages, show);
    tFailFrom = 0;
    ran.results = results.text;
    ran.messages = messages.text;
    ran.status = o.Status();
    return ran;
}

// The reload is a formula line, as for a file that is not there, with a
// message that names the file; the run goes on with the table it had.
TEST(Reload, without_memory_for_the_table_says_so_and_keeps_the_table)
{
    test::TempDir dir;
    const std::string file = dir.Write("other.dat", "Xx,1,7\r\n");
    const std::string missing = dir / "missing.dat";
    const Ran failed = RunWithFailingLoads({"H2O", "xchg " + file, "H2O", "Xx"});
    const Ran absent = RunWithFailingLoads({"H2O", "xchg " + missing, "H2O", "Xx"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.results, absent.results);
    const std::string said = "zelk-cli: -:2: there is not enough memory to load the element data file \"" + file + "\"\n";
    EXPECT_EQ(failed.messages, said + absent.messages);
    EXPECT_EQ(failed.common.ElemCount, absent.common.ElemCount);
    EXPECT_EQ(failed.common.ElemDat(1, kSymbolColumn), "H");
}

}  // namespace
}  // namespace zelk::batch
