#pragma once
// The byte streams a batch run reads lines from and writes answers to: file
// descriptors for zelk-cli (the tests have strings, tests/batch/string_streams.h).

#include <cstddef>
#include <string_view>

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

}  // namespace zelk::batch
