#include "runtime/memory.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zelk {

void KeepLargeBlocksInHeap()
{
#if defined(__GLIBC__)
    // 32 MiB is the most the library takes for this bound on a 64-bit system,
    // and the trim bound twice that is where its own adjustment would take it.
    constexpr int kHeapBlock = 32 * 1024 * 1024;
    (void)mallopt(M_MMAP_THRESHOLD, kHeapBlock);
    (void)mallopt(M_TRIM_THRESHOLD, 2 * kHeapBlock);
#endif
}

}  // namespace zelk
