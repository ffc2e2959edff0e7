#include "batch/line_reader.h"

#include <algorithm>
#include <cstring>

namespace zelk::batch {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The position of the last LF in [from, to) of `s`, or kNone.
std::size_t LastLf(const std::string& s, std::size_t from, std::size_t to)
{
    const void* p = ::memrchr(s.data() + from, '\n', to - from);
    return p == nullptr ? kNone : static_cast<std::size_t>(static_cast<const char*>(p) - s.data());
}

}  // namespace

LineReader::LineReader(Input& in, std::size_t block) : in_(in), block_(block == 0 ? 1 : block), lastLf_(kNone)
{
    buf_.resize(2 * block_);
}

LineReader::Got LineReader::Next(std::string_view& lines)
{
    begin_ = handed_;
    for (;;) {
        if (!bomChecked_ && (end_ - begin_ >= kBom.size() || lastLf_ != kNone || ended_ || failed_)) {
            // A byte-order mark at the start of the input is no part of its first line.
            bomChecked_ = true;
            if (std::string_view(buf_).substr(begin_, end_ - begin_).starts_with(kBom)) {
                begin_ += kBom.size();
                handed_ = begin_;
            }
        }
        const std::size_t pending = end_ - begin_;
        bool give = false;
        if (lastLf_ != kNone) {
            // Whole lines are there: hand them out once a block has come,
            // at the end, or when the rest of the input is not there yet.
            give = pending >= block_ || ended_ || failed_ || !in_.Ready();
        } else if (ended_ || failed_) {
            if (pending == 0)
                return failed_ ? Got::Failed : Got::End;
            // The last line has no LF; a failed read still answers the lines before it.
            lines = std::string_view(buf_).substr(begin_, pending);
            handed_ = end_;
            return Got::Lines;
        } else if (!idleSaid_ && !in_.Ready()) {
            idleSaid_ = true;
            return Got::Idle;
        }
        if (give) {
            // A long line that begins the pending bytes goes out alone, so
            // that it can be answered where it is.
            if (pending >= block_) {
                const void* lf = std::memchr(buf_.data() + begin_, '\n', block_);
                if (lf == nullptr) {
                    const std::size_t first = static_cast<std::size_t>(
                        static_cast<const char*>(std::memchr(buf_.data() + begin_ + block_, '\n', pending - block_)) -
                        buf_.data());
                    lines = std::string_view(buf_).substr(begin_, first + 1 - begin_);
                    handed_ = first + 1;
                    if (first == lastLf_)
                        lastLf_ = kNone;
                    return Got::Lines;
                }
            }
            lines = std::string_view(buf_).substr(begin_, lastLf_ + 1 - begin_);
            handed_ = lastLf_ + 1;
            lastLf_ = kNone;  // what follows the last LF has none
            return Got::Lines;
        }
        idleSaid_ = false;
        Refill();
    }
}

// Reads once more into the buffer, first moving the pending bytes to its
// front and growing it when a block no longer fits behind them.
void LineReader::Refill()
{
    const std::size_t pending = end_ - begin_;
    if (buf_.size() - end_ < block_) {
        if (buf_.size() > 4 * block_ && pending + block_ <= 2 * block_) {
            // A long line has gone: give its memory back.
            std::string fresh(2 * block_, '\0');
            std::memcpy(fresh.data(), buf_.data() + begin_, pending);
            buf_.swap(fresh);
        } else {
            std::memmove(buf_.data(), buf_.data() + begin_, pending);
            if (pending + block_ > buf_.size())
                buf_.resize(std::max(2 * buf_.size(), pending + block_));
        }
        if (lastLf_ != kNone)
            lastLf_ -= begin_;
        begin_ = 0;
        handed_ = 0;
        end_ = pending;
    }
    long n = in_.Read(buf_.data() + end_, std::min(block_, buf_.size() - end_));
    if (n < 0) {
        failed_ = true;
        return;
    }
    if (n == 0) {
        ended_ = true;
        return;
    }
    const auto got = static_cast<std::size_t>(n);
    std::size_t lf = LastLf(buf_, end_, end_ + got);
    if (lf != kNone)
        lastLf_ = lf;
    end_ += got;
}

}  // namespace zelk::batch
