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

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "io/byte_stream.hpp"
#include "io/output_writer.hpp"

namespace quelbrin::run {

// The program's standard input as READ takes it. Either read from a source
// as READ needs it (blocking: the command line's standard input), or fed by
// the caller (a page), where a READ that runs out of the bytes fed so far
// takes nothing and waits to be run again, from its start, once more is fed
// or the input is closed.
class MachineInput {
public:
    // Fed by the caller: add() and close(). Every byte is kept, so that a
    // snapshot's position can always be gone back to.
    MachineInput() = default;
    // Read from `source`; the writers given are flushed before each read,
    // so that a prompt (and the trace that led to it) is shown before its
    // answer is awaited.
    explicit MachineInput(ByteSource& source, OutputWriter* shownFirst = nullptr, OutputWriter* trace = nullptr)
        : source_(&source), shownFirst_(shownFirst), trace_(trace) {}

    // A read that waits and is interrupted once `flag` is raised takes
    // nothing, as when a fed input has no more yet.
    void stopWaitingWhen(const volatile std::sig_atomic_t* flag) { interruption_ = flag; }

    void add(std::string_view bytes) { held_ += bytes; }
    // No more will be added: a READ past the bytes added finds the end.
    void close() { ended_ = true; }
    bool ended() const { return ended_; }
    // Bytes READ has taken from the start of the input.
    std::uint64_t position() const { return taken_; }
    // Back to `position`; false when those bytes are no longer held.
    bool seek(std::uint64_t position);

    // What the next byte is, at `offset` bytes past the position: a byte,
    // `end`, or `pending` when a fed input has not been given it yet.
    static constexpr int end = -1;
    static constexpr int pending = -2;
    int peek(std::size_t offset);
    void take(std::size_t count) { taken_ += count; }

private:
    // Reads more from the source; false at its end or when interrupted.
    bool readMore();

    ByteSource* source_ = nullptr;
    OutputWriter* shownFirst_ = nullptr;
    OutputWriter* trace_ = nullptr;
    const volatile std::sig_atomic_t* interruption_ = nullptr;
    std::string held_;            // the bytes from heldFrom_ on
    std::uint64_t heldFrom_ = 0;  // the position of held_[0]
    std::uint64_t taken_ = 0;
    bool ended_ = false;
};

// The number READ stores, with its bytes taken; none (nothing taken) when a
// fed input has not yet been given the bytes that decide it.
std::optional<std::int32_t> readNumber(MachineInput& input, std::int32_t target);

}  // namespace quelbrin::run
