#include "io/line_reader.hpp"

#include <cstring>

namespace quelbrin {

namespace {
constexpr std::size_t blockSize = 256 * 1024;
}

LineReader::LineReader(ByteSource& source)
    : source_(source), buffer_(new char[blockSize]) {}

// Keeps at least one whole piece in the buffer unless the input ends first.
void LineReader::refill() {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    while (end_ < pieceLimit && !sourceEnded_) {
        ssize_t got = source_.read(buffer_.get() + end_, blockSize - end_);
        if (got > 0) {
            end_ += static_cast<std::size_t>(got);
        } else {
            sourceEnded_ = true;
            failed_ = got < 0;
        }
    }
}

bool LineReader::next(std::span<char>& line) {
    if (end_ - begin_ < pieceLimit && !sourceEnded_) refill();
    std::size_t available = end_ - begin_;
    if (failed_ || available == 0) {
        line = {};
        return false;
    }
    char* start = buffer_.get() + begin_;
    std::size_t window = available < pieceLimit ? available : pieceLimit;
    auto* feed = static_cast<char*>(std::memchr(start, '\n', window));
    std::size_t pieceSize = feed ? static_cast<std::size_t>(feed - start) + 1 : window;
    begin_ += pieceSize;

    std::size_t size = strnlen(start, pieceSize);
    if (size >= 2 && start[size - 1] == '\n' && start[size - 2] == '\r') {
        start[size - 2] = '\n';
        --size;
    }
    line = {start, size};
    return true;
}

bool LineReader::rewind() {
    begin_ = end_ = 0;
    sourceEnded_ = false;
    if (!failed_ && source_.rewind()) return true;
    failed_ = true;
    return false;
}

}  // namespace quelbrin
