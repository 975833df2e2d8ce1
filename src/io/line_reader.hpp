#pragma once
// Reads the input in large blocks and hands it out as the lines the
// translator works on. A line is at most 255 bytes up to and including its
// line feed; a longer one comes in 255-byte pieces, each a line of its own.
// Its text ends at its first NUL byte, and a carriage return directly before
// its line feed is dropped.

#include <cstddef>
#include <memory>
#include <span>

#include "io/byte_stream.hpp"

namespace quelbrin {

class LineReader {
public:
    static constexpr std::size_t pieceLimit = 255;

    explicit LineReader(ByteSource& source);

    // The next line, or an empty span at the end of the input or after a read
    // error. The bytes may be changed in place and stay valid until the next
    // call. A line read is never empty unless its first byte is NUL.
    bool next(std::span<char>& line);
    // The next line that may hold `letter` in either case; the lines before
    // it are passed over without being handed out.
    bool nextWithLetter(char letter, std::span<char>& line);
    // Starts over at the first byte; false when the input cannot be re-read.
    bool rewind();
    bool failed() const { return failed_; }

private:
    void refill();
    // Moves to the start of the piece that holds the byte `offset` bytes on.
    void skipToPieceHolding(std::size_t offset);

    ByteSource& source_;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool sourceEnded_ = false;
    bool failed_ = false;
};

}  // namespace quelbrin
