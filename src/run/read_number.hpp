#pragma once
// READ's input: scanf("%i") as each target's C runtime does it, on the
// program's standard input. White space is skipped; then an optional sign,
// then 0x and hexadecimal digits, 0 and octal digits, or decimal digits.
// The byte that ends the number is left for the next READ, and so is
// everything when nothing could be read (READ then gives 0); a sign or 0x
// without digits is consumed. The runtimes differ in a value out of range:
//   - linux (glibc) converts the digits with strtol of a 32-bit long, which
//     saturates: 4294967296 reads as 2147483647, -4294967296 as -2147483648;
//   - win32 (msvcrt) accumulates in 64 bits and keeps the low 32:
//     4294967295 reads as -1, 2147483648 as -2147483648.
// The end of input stays the end once met.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "io/byte_stream.hpp"
#include "io/output_writer.hpp"

namespace quelbrin::run {

class ProgramInput {
public:
    static constexpr int end = -1;

    // `shownFirst`, the program's output, and the trace, if any, are flushed
    // before input is waited for, so that a prompt and the statements that
    // led to it are seen before it is answered.
    ProgramInput(ByteSource& source, OutputWriter& shownFirst, OutputWriter* trace = nullptr)
        : source_(source), shownFirst_(shownFirst), trace_(trace), buffer_(new char[bufferSize]) {}

    // The next byte without taking it, or `end`.
    int peek() {
        if (next_ == filled_ && !ended_) refill();
        return next_ == filled_ ? end : static_cast<unsigned char>(buffer_[next_]);
    }
    void take() { ++next_; }

private:
    static constexpr std::size_t bufferSize = 64 * 1024;
    void refill();

    ByteSource& source_;
    OutputWriter& shownFirst_;
    OutputWriter* trace_;
    std::unique_ptr<char[]> buffer_;
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
    bool ended_ = false;
};

std::int32_t readNumber(ProgramInput& input, std::int32_t target);

}  // namespace quelbrin::run
