#include "io/line_reader.hpp"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quelbrin {

namespace {

constexpr std::size_t blockSize = 256 * 1024;
// The scan below may look at up to 15 bytes past the data it is given.
constexpr std::size_t scanSlack = 16;

// Offset of the first line feed or NUL among the first `size` bytes, or `size`.
std::size_t firstLineFeedOrNul(const char* bytes, std::size_t size) {
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    for (std::size_t at = 0; at < size; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, feed), _mm_cmpeq_epi8(chunk, nul)));
        if (hits != 0) return std::min(size, at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits))));
    }
    return size;
#else
    std::size_t at = 0;
    while (at < size && bytes[at] != '\n' && bytes[at] != '\0') ++at;
    return at;
#endif
}

// Offset of the first byte among the first `size` that is `lowerCaseLetter`
// in either case, or `size`.
std::size_t firstOfLetter(const char* bytes, std::size_t size, char lowerCaseLetter) {
#if defined(__SSE2__)
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i letter = _mm_set1_epi8(lowerCaseLetter);
    for (std::size_t at = 0; at < size; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(chunk, caseBit), letter));
        if (hits != 0) return std::min(size, at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits))));
    }
    return size;
#else
    std::size_t at = 0;
    while (at < size && (bytes[at] | 0x20) != lowerCaseLetter) ++at;
    return at;
#endif
}

}  // namespace

// Zero-filled, so that the scan's slack never reads undefined bytes.
LineReader::LineReader(ByteSource& source)
    : source_(source), buffer_(new char[blockSize + scanSlack]()) {}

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
    const std::size_t window = std::min(available, pieceLimit);
    std::size_t size = firstLineFeedOrNul(start, window);
    std::size_t pieceSize = window;
    if (size < window && start[size] == '\n') {
        pieceSize = ++size;
    } else if (size < window) {
        // The text ends at the NUL; the piece still runs to its line feed.
        auto* feed = static_cast<char*>(std::memchr(start + size, '\n', window - size));
        if (feed) pieceSize = static_cast<std::size_t>(feed - start) + 1;
    }
    begin_ += pieceSize;

    if (size >= 2 && start[size - 1] == '\n' && start[size - 2] == '\r') {
        start[size - 2] = '\n';
        --size;
    }
    line = {start, size};
    return true;
}

// begin_ is always the start of a piece: the start of a line, or 255 bytes on
// from the start of the piece before it in the same line.
void LineReader::skipToPieceHolding(std::size_t offset) {
    const char* start = buffer_.get() + begin_;
    const auto* lastFeed = static_cast<const char*>(memrchr(start, '\n', offset));
    const std::size_t lineStart = lastFeed ? static_cast<std::size_t>(lastFeed - start) + 1 : 0;
    begin_ += lineStart + (offset - lineStart) / pieceLimit * pieceLimit;
}

bool LineReader::nextWithLetter(char letter, std::span<char>& line) {
    const char lowerCase = static_cast<char>(letter | 0x20);
    for (;;) {
        const std::size_t available = end_ - begin_;
        const std::size_t hit = firstOfLetter(buffer_.get() + begin_, available, lowerCase);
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
