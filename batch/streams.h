#pragma once
// The byte streams a batch run reads lines from and writes answers to: file
// descriptors for zelk-cli, strings for the tests.

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

    // Whether the input can also be read at any place, by several threads
    // at once (a regular file): then Position, ReadAt and MoveTo work.
    virtual bool Positional() { return false; }
    // Where the next Read would begin.
    virtual std::int64_t Position() { return 0; }
    // Reads up to `size` bytes from `offset` on, without moving the place of
    // Read. Returns the count, 0 at the end, -1 when it cannot be read.
    virtual long ReadAt(char* /*into*/, std::size_t /*size*/, std::int64_t /*offset*/) { return -1; }
    // Makes the next Read begin at `offset`.
    virtual void MoveTo(std::int64_t /*offset*/) {}
    // Where a positional input ends now, as far as can be told; -1 when it
    // cannot. Only a hint: the input may still grow or shrink.
    virtual std::int64_t Size() { return -1; }
};

class Output {
public:
    virtual ~Output() = default;
    // Writes all of `bytes`; false when that failed.
    virtual bool Write(std::string_view bytes) = 0;
    // Writes the `count` parts one after the other, as one Write of them
    // joined would; false when that failed. This one joins them.
    virtual bool WriteParts(const std::string_view* parts, std::size_t count);
};

// An open file descriptor, not owned; reads and writes go straight to
// read(2) and write(2), retried on EINTR. A descriptor in non-blocking mode
// is waited on with poll(2) rather than spun on.
class FdInput : public Input {
public:
    explicit FdInput(int fd) : fd_(fd) {}
    long Read(char* into, std::size_t size) override;
    bool Ready() override;
    // A regular file whose place can be told, read with pread(2).
    bool Positional() override;
    std::int64_t Position() override;
    long ReadAt(char* into, std::size_t size, std::int64_t offset) override;
    void MoveTo(std::int64_t offset) override;
    std::int64_t Size() override;

private:
    int fd_;
};

class FdOutput : public Output {
public:
    explicit FdOutput(int fd) : fd_(fd) {}
    bool Write(std::string_view bytes) override;
    // With writev(2), without joining them first.
    bool WriteParts(const std::string_view* parts, std::size_t count) override;

private:
    int fd_;
};

// A string given whole, handed out in reads of at most `piece` bytes.
// Ready() answers false every `idleEvery`-th time it is asked (0: never),
// so that the tests go through the paths of input that is not there yet.
// With `positional` set it can be read at any place too, as a file can.
class StringInput : public Input {
public:
    explicit StringInput(std::string text, std::size_t piece = 1 << 20, unsigned idleEvery = 0)
        : text_(std::move(text)), piece_(piece == 0 ? 1 : piece), idleEvery_(idleEvery)
    {
    }
    long Read(char* into, std::size_t size) override;
    bool Ready() override { return idleEvery_ == 0 || ++asked_ % idleEvery_ != 0; }
    bool Positional() override { return positional; }
    std::int64_t Position() override { return static_cast<std::int64_t>(at_); }
    // Reads no more than `piece` bytes either; changes nothing, so threads may call it at once.
    long ReadAt(char* into, std::size_t size, std::int64_t offset) override;
    void MoveTo(std::int64_t offset) override { at_ = std::min(text_.size(), static_cast<std::size_t>(offset)); }
    std::int64_t Size() override { return static_cast<std::int64_t>(text_.size()); }
    bool positional = false;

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
