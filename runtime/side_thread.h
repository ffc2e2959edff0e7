#pragma once
// Work run on a thread of its own beside the calling thread, while the
// caller goes on with its own.
//
// A new thread starts on the processor of the thread that made it, and the
// two take turns there until the system spreads them, some milliseconds
// later: for work meant to overlap the caller's, those milliseconds are the
// whole gain. The thread therefore first moves itself off the processor the
// caller was running on when it was started (when the process may use
// another one at all).

#include <future>
#include <type_traits>
#include <utility>

namespace zelk {

// The processor the calling thread is running on; -1 when it is not known.
int CurrentProcessor();

// Keeps the calling thread off `processor` from now on: the processors the
// thread may use but that one. Leaves the thread as it was when `processor`
// is -1 or the only one it may use. False when the system refused.
bool KeepOffProcessor(int processor);

// Starts `work` on a thread of its own, off the caller's processor; the
// future gives its result, and waits for the thread when it goes away.
template <typename Work>
std::future<std::invoke_result_t<Work&>> RunBeside(Work work)
{
    const int callers = CurrentProcessor();
    return std::async(std::launch::async, [callers, work = std::move(work)]() mutable {
        (void)KeepOffProcessor(callers);
        return work();
    });
}

}  // namespace zelk
