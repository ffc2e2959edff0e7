/*
 * Finds the processor a thread runs on and takes one processor out of the calling thread's
 * affinity mask.
 */
#include "runtime/side_thread.h"

#include <sched.h>

namespace zelk {

int CurrentProcessor() { return ::sched_getcpu(); }

bool KeepOffProcessor(int processor)
{
    if (processor < 0 || processor >= CPU_SETSIZE)
        return true;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    // Clearing the only allowed processor would leave an empty mask, which sched_setaffinity
    // rejects.
    if (!CPU_ISSET(processor, &allowed) || CPU_COUNT(&allowed) < 2)
        return true;
    CPU_CLR(processor, &allowed);
    return ::sched_setaffinity(0, sizeof allowed, &allowed) == 0;
}

}  // namespace zelk
