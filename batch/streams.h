#pragma once
// The byte streams a batch run reads lines from and writes answers to: file
// descriptors for zelk-cli, strings for the tests.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace zelk::batch {

class Input {
public:
    virtual ~Input() = default;
    // Reads up to `size` bytes, waiting for at least one. Returns the count,
    // 0 at the end of the input, -1 when it cannot be read.
    virtual long Read(char* into, std::size_t size) = 0;
    // Whether a Read would return without waiting: bytes or the end of the
    // input are there. Used to write answers out before the program waits.
    virtual bool Ready() = 0;
};

class Output {
public:
    virtual ~Output() = default;
    // Writes all of `bytes`; false when that failed.
    virtual bool Write(std::string_view bytes) = 0;
};

// An open file descriptor, not owned; reads and writes go straight to
// read(2) and write(2), retried on EINTR. A descriptor in non-blocking mode
// is waited on with poll(2) rather than spun on.
class FdInput : public Input {
public:
    explicit FdInput(int fd) : fd_(fd) {}
    long Read(char* into, std::size_t size) override;
    bool Ready() override;

private:
    int fd_;
};

class FdOutput : public Output {
public:
    explicit FdOutput(int fd) : fd_(fd) {}
    bool Write(std::string_view bytes) override;

private:
    int fd_;
};

// A string given whole, handed out in reads of at most `piece` bytes.
// Ready() answers false every `idleEvery`-th time it is asked (0: never),
// so that the tests go through the paths of input that is not there yet.
class StringInput : public Input {
public:
    explicit StringInput(std::string text, std::size_t piece = 1 << 20, unsigned idleEvery = 0)
        : text_(std::move(text)), piece_(piece == 0 ? 1 : piece), idleEvery_(idleEvery)
    {
    }
    long Read(char* into, std::size_t size) override;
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
    bool Write(std::string_view bytes) override;
    std::string text;
    std::size_t writes = 0;
    std::size_t failAfter = static_cast<std::size_t>(-1);
};

}  // namespace zelk::batch
