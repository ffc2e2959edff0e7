// The allocator's treatment of large blocks (KeepLargeBlocksInHeap). Its own
// binary: the setting holds for the whole process.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "runtime/memory.h"
#include "tests/support/sanitizers.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Under AddressSanitizer the sanitizer's allocator stands in for the C
// library's, which then has no heap to keep blocks in.
#ifdef ZELK_TEST_ASAN
#define ZELK_ALLOCATOR_REPLACED 1
#endif

namespace zelk {
namespace {

#if defined(__GLIBC__) && !defined(ZELK_ALLOCATOR_REPLACED)
struct Free {
    void operator()(void* block) const { std::free(block); }
};
using Block = std::unique_ptr<void, Free>;

// A block of the size a long line's layout takes, touched as the layout does.
Block Touched(std::size_t bytes)
{
    Block block(std::malloc(bytes));
    if (block)
        std::memset(block.get(), 1, bytes);
    return block;
}
#endif

TEST(KeepLargeBlocksInHeap, a_layouts_block_comes_from_the_heap_and_its_memory_stays_for_the_next)
{
#if defined(ZELK_ALLOCATOR_REPLACED)
    GTEST_SKIP() << "the sanitizer's allocator replaces the C library's";
#elif defined(__GLIBC__)
    // Without the setting the first block this big is memory of its own
    // from the system (the library raises its bound only once it has freed
    // such a block), so nothing this big is allocated before.
    constexpr std::size_t kBlock = std::size_t{24} << 20;
    KeepLargeBlocksInHeap();
    const std::size_t mapped = mallinfo2().hblkhd;
    Block first = Touched(kBlock);
    ASSERT_TRUE(first);
    EXPECT_EQ(mallinfo2().hblkhd, mapped);
    first.reset();
    // Freed, it stays in the heap, and the next block of that size takes it.
    const std::size_t heap = mallinfo2().arena;
    EXPECT_GE(mallinfo2().fordblks, kBlock);
    const Block second = Touched(kBlock);
    ASSERT_TRUE(second);
    EXPECT_EQ(mallinfo2().arena, heap);
#else
    GTEST_SKIP() << "the C library has no such setting";
#endif
}

}  // namespace
}  // namespace zelk
