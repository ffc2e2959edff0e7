#pragma once
// A batch run: every line of an input answered the way the console does,
// result lines to one output, messages to another.
//
// Order of what is written: each output gets its lines in the order of the
// input lines. Both are buffered and written out together, messages first:
// when a buffer is full, at the end, and whenever the input has nothing
// more ready, so a program that writes a line and waits gets its answer
// (and the line's messages before it). A line's messages are therefore
// never written after its result line. With several jobs both outputs hold
// exactly the bytes of a run with one job.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/presentation.h"
#include "batch/streams.h"
#include "common/shared.h"

namespace zelk::batch {

struct Settings {
    // Threads that evaluate; 1 evaluates on the calling thread, 0 takes one
    // per core. With more than one, each window of lines read is cut into
    // chunks that are evaluated side by side and then answered in order.
    unsigned jobs = 1;
    // Bytes read at a time (a window of lines holds up to twice that) and,
    // with jobs, the size of a chunk; 0 for the defaults (1 MiB; with jobs
    // 256 KiB in chunks of 16 KiB, less for the rows of tsv and json), else
    // with jobs chunks of this size in windows of eight. Tests make it tiny
    // so that chunks end everywhere.
    std::size_t block = 0;
    // Bytes of output kept before they are written; with jobs, the answers
    // of each window are written once it is answered.
    std::size_t flushAt = std::size_t{1} << 20;
    // The format of the answers, the input's name and its place in the session.
    Presentation show;
};

struct Outcome {
    bool formulaMessages = false;  // some line printed a formula message
    enum class Fault { None, Read, Write, Memory };
    Fault fault = Fault::None;
    std::uint64_t line = 0;  // Memory: the line there was no room for (from 1)
    std::uint64_t lines = 0; // lines answered

    // 0 without messages, 1 with, 2 when the run could not be completed.
    int Status() const { return fault != Fault::None ? 2 : formulaMessages ? 1 : 0; }
};

// Evaluates every line of `in` from the state in `common` (which holds the
// state after the last line when it returns).
Outcome Run(Common& common, Input& in, Output& results, Output& messages, const Settings& settings);

// The same for lines given whole (one line each, without line ends).
Outcome RunLines(Common& common, const std::vector<std::string>& lines, Output& results, Output& messages,
                 const Presentation& show);

// The threads --jobs N stands for: N, or for 0 one per processor the
// process may run on.
unsigned JobsFor(unsigned requested);

}  // namespace zelk::batch
