#include "console/console_text.h"

namespace zelk {

// Only the last run of CRs matters: its first CR is a line break (the
// character before it is no CR, so it was not taken as a follower), and
// within the run every other CR is a break and each one between is taken as
// the follower of the one before. The line starts two characters after the
// run's last break.
std::string_view CurrentLine(std::string_view text)
{
    std::size_t last = text.rfind('\r');
    if (last == std::string_view::npos)
        return text;
    std::size_t first = last;
    while (first > 0 && text[first - 1] == '\r')
        --first;
    std::size_t lastBreak = first + (last - first) / 2 * 2;
    std::size_t start = lastBreak + 2;
    return start >= text.size() ? std::string_view() : text.substr(start);
}

}  // namespace zelk
