#pragma once
// Streams of strings for the tests and the fuzz target of the batch runs.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "batch/streams.h"

namespace zelk::batch {

// A string given whole, handed out in reads of at most `piece` bytes.
// Ready() answers false every `idleEvery`-th time it is asked (0: never),
// so that the tests go through the paths of input that is not there yet.
class StringInput : public Input {
public:
    explicit StringInput(std::string text, std::size_t piece = 1 << 20, unsigned idleEvery = 0)
        : text_(std::move(text)), piece_(piece == 0 ? 1 : piece), idleEvery_(idleEvery)
    {
    }
    long Read(char* into, std::size_t size) override
    {
        const std::size_t n = std::min({size, piece_, text_.size() - at_});
        std::memcpy(into, text_.data() + at_, n);
        at_ += n;
        return static_cast<long>(n);
    }
    bool Ready() override { return idleEvery_ == 0 || ++asked_ % idleEvery_ != 0; }

private:
    std::string text_;
    std::size_t at_ = 0;
    std::size_t piece_;
    unsigned idleEvery_;
    unsigned asked_ = 0;
};

// Collects what is written; can be made to fail after `failAfter` bytes.
class StringOutput : public Output {
public:
    bool Write(std::string_view bytes) override
    {
        ++writes;
        if (text.size() + bytes.size() > failAfter)
            return false;
        text.append(bytes);
        return true;
    }
    std::string text;
    std::size_t writes = 0;
    std::size_t failAfter = static_cast<std::size_t>(-1);
};

}  // namespace zelk::batch
