#pragma once
// Cuts an input into runs of whole lines, reading it in large blocks.
//
// A line ends at LF; a CR right before the LF belongs to the line end (CR LF
// input), and a last line without LF is a line too. A UTF-8 byte-order mark
// (EF BB BF) at the start of the input is dropped. A line may be of any
// length: the buffer grows to hold it, to about twice its length at most.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "batch/streams.h"

namespace zelk::batch {

class LineReader {
public:
    // `block`: the bytes asked for in one read, and the size of the runs
    // handed out when the input keeps coming.
    LineReader(Input& in, std::size_t block);

    enum class Got {
        Lines,   // `lines` holds one or more whole lines, with their line ends
        Idle,    // no whole line is there and the input has nothing ready
                 // now; the next call waits for it
        End,     // the input has ended and everything was handed out
        Failed,  // the input cannot be read
    };
    // The lines stay valid until the next call. Throws std::bad_alloc when a
    // line is too long for the memory there is.
    Got Next(std::string_view& lines);

private:
    void Refill();

    Input& in_;
    std::size_t block_;
    std::string buf_;            // pending bytes: [begin_, end_)
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t handed_ = 0;     // end of what the last Next handed out
    std::size_t lastLf_;         // the last LF in [begin_, end_), or kNone
    bool ended_ = false;
    bool failed_ = false;
    bool idleSaid_ = false;
    bool bomChecked_ = false;
};

// Calls f(line) for every line of `lines` (as Next hands them out), without
// its line end.   "a\r\nb\nc" → "a", "b", "c";   "a\n" → "a";   "\n" → ""
template <class F>
void ForEachLine(std::string_view lines, F&& f)
{
    while (!lines.empty()) {
        std::size_t lf = lines.find('\n');
        std::string_view line = lines.substr(0, lf);
        lines.remove_prefix(lf == std::string_view::npos ? lines.size() : lf + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        f(line);
    }
}

// The text of the line that begins `lines`, without its line end, and the
// size of the line with its end.
struct FirstLine {
    std::string_view text;
    std::size_t size;
};
// Inline: the threads of several jobs cut every line of their runs with it.
inline FirstLine FirstLineOf(std::string_view lines)
{
    const std::size_t lf = lines.find('\n');
    const std::size_t size = lf == std::string_view::npos ? lines.size() : lf + 1;
    std::string_view text = lines.substr(0, lf);
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    return {text, size};
}

// The lines of `lines`: LFs, and one more for a last line without LF.
inline std::uint64_t CountLines(std::string_view lines)
{
    // In blocks of a fixed size, each counted into a small counter, which
    // the compiler turns into vector compares: 0.14 ms for the 8.7 MB of the
    // plain corpus, against 2.9 ms with std::count, on the reading thread.
    constexpr std::size_t kCounted = 128;
    std::uint64_t lf = 0;
    std::size_t i = 0;
    for (; i + kCounted <= lines.size(); i += kCounted) {
        unsigned char some = 0;
        for (std::size_t j = 0; j < kCounted; ++j)
            some = static_cast<unsigned char>(some + (lines[i + j] == '\n' ? 1 : 0));
        lf += some;
    }
    for (; i < lines.size(); ++i)
        lf += lines[i] == '\n' ? 1 : 0;
    return lf + (!lines.empty() && lines.back() != '\n' ? 1 : 0);
}

}  // namespace zelk::batch
