#pragma once
// Reads the input in large blocks and hands it out as the lines the
// translator works on. A line is at most 255 bytes up to and including its
// line feed; a longer one comes in 255-byte pieces, each a line of its own.
// Its text ends at its first NUL byte, and a carriage return directly before
// its line feed is dropped.

#include <cstddef>
#include <memory>
#include <span>

#include "io/byte_scan.hpp"
#include "io/byte_stream.hpp"
#include "io/chunk.hpp"
#include "io/zeroed_block.hpp"

namespace quelbrin {

class LineReader {
public:
    static constexpr std::size_t pieceLimit = 255;
    // Readable bytes after every line handed out: the line memory reads a
    // line of up to two chunks as two whole chunks.
    static constexpr std::size_t lineSlack = 2 * chunkSize;

    explicit LineReader(ByteSource& source);

    // The next line, or an empty span at the end of the input or after a read
    // error. The bytes may be changed in place and stay valid until the next
    // call, and they are followed by at least lineSlack readable bytes. A
    // line read is never empty unless its first byte is NUL. It runs
    // once per line, so the usual case, a line feed within reach, is inline.
    bool next(std::span<char>& line) {
        if (end_ - begin_ < pieceLimit && !sourceEnded_) refill();
        const std::size_t available = end_ - begin_;
        if (available == 0 || failed_) {
            line = {};
            return false;
        }
        char* const start = buffer_.get() + begin_;
        const std::size_t window = available < pieceLimit ? available : pieceLimit;
        std::size_t size = scan::firstLineFeedOrNul(start, window);
        if (size == window || start[size] != '\n') return nextUnusualPiece(start, size, window, line);
        begin_ += size + 1;
        // A carriage return directly before the line feed is dropped.
        if (size >= 1 && start[size - 1] == '\r') {
            start[size - 1] = '\n';
        } else {
            ++size;
        }
        line = {start, size};
        return true;
    }
    // The next line that may hold `letter` in either case; the lines before
    // it are passed over without being handed out.
    bool nextWithLetter(char letter, std::span<char>& line);
    // Whether the line just handed out by next() took a line feed of the
    // input with it, so that the next one starts a new line of the file.
    // Counting these gives a line's number as an editor shows it; only the
    // callers that need that number pay for it. Ask before changing the line.
    bool lastEndedLine() const { return begin_ != 0 && buffer_[begin_ - 1] == '\n'; }
    // Starts over at the first byte; false when the input cannot be re-read.
    bool rewind();
    bool failed() const { return failed_; }

private:
    void refill();
    bool nextUnusualPiece(char* start, std::size_t textSize, std::size_t window, std::span<char>& line);
    // Moves to the start of the piece that holds the byte `offset` bytes on.
    void skipToPieceHolding(std::size_t offset);

    ByteSource& source_;
    ZeroedBlock<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool sourceEnded_ = false;
    bool failed_ = false;
};

// A line the translation does not count: nothing but its line feed (or
// nothing at all, at a NUL byte).
inline bool isBlankLine(std::span<const char> line) { return line.empty() || (line.size() == 1 && line[0] == '\n'); }

}  // namespace quelbrin
