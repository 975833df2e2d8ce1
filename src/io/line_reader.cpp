#include "io/line_reader.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace quelbrin {

namespace {

constexpr std::size_t blockSize = 256 * 1024;
}  // namespace

// Zero-filled, so that reading past the data never reads undefined bytes.
LineReader::LineReader(ByteSource& source)
    : source_(source), buffer_(zeroedBlock<char>(blockSize + std::max(scan::slack, lineSlack))) {}

// Keeps at least one whole piece in the buffer unless the input ends first.
void LineReader::refill() {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    while (end_ < pieceLimit && !sourceEnded_) {
        const std::int64_t got = source_.read(buffer_.get() + end_, blockSize - end_);
        if (got > 0) {
            end_ += static_cast<std::size_t>(got);
        } else {
            sourceEnded_ = true;
            failed_ = got < 0;
        }
    }
}

// The piece has no line feed within reach, or its text ends at a NUL.
bool LineReader::nextUnusualPiece(char* start, std::size_t textSize, std::size_t window,
                                  std::span<char>& line) {
    std::size_t pieceSize = window;
    if (textSize < window) {
        // The text ends at the NUL; the piece still runs to its line feed.
        auto* feed = static_cast<char*>(std::memchr(start + textSize, '\n', window - textSize));
        if (feed) pieceSize = static_cast<std::size_t>(feed - start) + 1;
    }
    begin_ += pieceSize;
    line = {start, textSize};
    return true;
}

// begin_ is always the start of a piece: the start of a line, or 255 bytes on
// from the start of the piece before it in the same line.
void LineReader::skipToPieceHolding(std::size_t offset) {
    const std::size_t lastFeed = std::string_view(buffer_.get() + begin_, offset).rfind('\n');
    const std::size_t lineStart = lastFeed == std::string_view::npos ? 0 : lastFeed + 1;
    begin_ += lineStart + (offset - lineStart) / pieceLimit * pieceLimit;
}

bool LineReader::nextWithLetter(char letter, std::span<char>& line) {
    const char lowerCase = static_cast<char>(letter | 0x20);
    for (;;) {
        const std::size_t available = end_ - begin_;
        const std::size_t hit = scan::firstOfLetter(buffer_.get() + begin_, available, lowerCase);
        if (hit < available) {
            skipToPieceHolding(hit);
            return next(line);
        }
        skipToPieceHolding(available);
        if (sourceEnded_ || failed_) {
            begin_ = end_;
            line = {};
            return false;
        }
        refill();
    }
}

bool LineReader::rewind() {
    begin_ = end_ = 0;
    sourceEnded_ = false;
    if (!failed_ && source_.rewind()) return true;
    failed_ = true;
    return false;
}

}  // namespace quelbrin
