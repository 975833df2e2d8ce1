#pragma once
// Sixteen bytes moved and compared as one. Short texts (a line, a remembered
// translation) are copied a chunk at a time when the room after them may be
// read or written: the line reader's buffer and the output buffer keep that
// room, so the copies need no byte loop and no call.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quelbrin {

inline constexpr std::size_t chunkSize = 16;

#if defined(__SSE2__)

struct Chunk {
    __m128i bytes;
};

inline Chunk loadChunk(const char* bytes) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes))}; }
inline void storeChunk(char* bytes, const Chunk& chunk) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), chunk.bytes);
}
inline bool operator==(const Chunk& a, const Chunk& b) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(a.bytes, b.bytes)) == 0xFFFF;
}

// The first `count` bytes of the chunk, the others zero: a load from a row of
// sixteen 0xFF bytes and sixteen zeros gives the mask.
inline Chunk firstBytes(const Chunk& chunk, std::size_t count) {
    alignas(32) static constexpr unsigned char ones[2 * chunkSize] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::size_t kept = count < chunkSize ? count : chunkSize;
    const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ones + chunkSize - kept));
    return {_mm_and_si128(chunk.bytes, mask)};
}

// Bytes 0 to 7 and 8 to 15 as numbers, for hashing.
inline std::uint64_t lowWord(const Chunk& chunk) { return static_cast<std::uint64_t>(_mm_cvtsi128_si64(chunk.bytes)); }
inline std::uint64_t highWord(const Chunk& chunk) {
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(chunk.bytes, chunk.bytes)));
}

#else

struct Chunk {
    std::uint64_t first;   // bytes 0 to 7, in memory order
    std::uint64_t second;  // bytes 8 to 15

    friend bool operator==(const Chunk&, const Chunk&) = default;
};

inline Chunk loadChunk(const char* bytes) {
    Chunk chunk;
    std::memcpy(&chunk, bytes, sizeof chunk);
    return chunk;
}

inline void storeChunk(char* bytes, const Chunk& chunk) { std::memcpy(bytes, &chunk, sizeof chunk); }

// The first `count` bytes of a word as loaded, the others zero.
inline std::uint64_t firstBytesOf(std::uint64_t word, std::size_t count) {
    if (count >= 8) return word;
    if (count == 0) return 0;
    const std::uint64_t kept = ~std::uint64_t{0} >> (64 - 8 * count);
    return word & (std::endian::native == std::endian::little ? kept : ~(~std::uint64_t{0} >> (8 * count)));
}

// The first `count` bytes of the chunk, the others zero.
inline Chunk firstBytes(const Chunk& chunk, std::size_t count) {
    if (count >= chunkSize) return chunk;
    if (count >= 8) return {chunk.first, firstBytesOf(chunk.second, count - 8)};
    return {firstBytesOf(chunk.first, count), 0};
}

// Bytes 0 to 7 and 8 to 15 as numbers, for hashing.
inline std::uint64_t lowWord(const Chunk& chunk) { return chunk.first; }
inline std::uint64_t highWord(const Chunk& chunk) { return chunk.second; }

#endif

// A chunked copy moves at least this many bytes, so that the usual short
// text takes four chunk moves and no loop whose end depends on its size.
inline constexpr std::size_t shortestCopy = 4 * chunkSize;

// How many bytes a chunked copy of `size` bytes reads and writes.
constexpr std::size_t copiedSize(std::size_t size) {
    const std::size_t chunked = (size + chunkSize - 1) / chunkSize * chunkSize;
    return chunked > shortestCopy ? chunked : shortestCopy;
}

// Copies `size` bytes, reading and writing copiedSize(size) bytes.
inline void copyChunks(char* to, const char* from, std::size_t size) {
    for (std::size_t at = 0; at < shortestCopy; at += chunkSize) storeChunk(to + at, loadChunk(from + at));
    for (std::size_t at = shortestCopy; at < size; at += chunkSize) storeChunk(to + at, loadChunk(from + at));
}

}  // namespace quelbrin
