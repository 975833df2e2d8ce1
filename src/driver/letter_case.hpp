#pragma once
// Upper-casing of the ASCII letters a to z; every other byte stays as it is.
// Lines are upper-cased eight bytes at a time.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "io/chunk.hpp"

namespace quelbrin {

constexpr char upperCase(char byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

// Each byte of `word` upper-cased: a byte whose low seven bits lie in a..z and
// whose top bit is clear loses its 0x20 bit. No step carries between bytes.
template <typename Word>
constexpr Word upperCaseWord(Word word) {
    constexpr Word ones = static_cast<Word>(~Word{0}) / 0xFF;
    const Word low7 = word & (0x7F * ones);
    const Word fromA = low7 + (0x80 - 'a') * ones;
    const Word pastZ = low7 + (0x80 - 'z' - 1) * ones;
    const Word letters = fromA & ~pastZ & ~word & (0x80 * ones);
    return word ^ (letters >> 2);
}

template <typename Word>
void upperCaseWordAt(char* bytes) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    word = upperCaseWord(word);
    std::memcpy(bytes, &word, sizeof word);
}

// Upper-cases the last `Word` of the `size` bytes after the others; it is
// loaded first, so that no load waits for a store it partly overlaps.
template <typename Word>
void upperCaseWordsAt(char* bytes, std::size_t size) {
    Word last;
    std::memcpy(&last, bytes + size - sizeof last, sizeof last);
    for (std::size_t at = 0; at + sizeof last < size; at += sizeof last) upperCaseWordAt<Word>(bytes + at);
    last = upperCaseWord(last);
    std::memcpy(bytes + size - sizeof last, &last, sizeof last);
}

// Whole words, the last one overlapping the one before it where the size is
// not a multiple of the word (upper-casing twice changes nothing).
inline void upperCaseInPlace(char* bytes, std::size_t size) {
    if (size >= 8) {
        upperCaseWordsAt<std::uint64_t>(bytes, size);
    } else if (size >= 4) {
        upperCaseWordsAt<std::uint32_t>(bytes, size);
    } else {
        for (std::size_t at = 0; at < size; ++at) bytes[at] = upperCase(bytes[at]);
    }
}

// The first `size` bytes (at most a chunk) upper-cased with one load and one
// store of a whole chunk, which must be readable and writable; the bytes
// after them are written back unchanged. Reading the line again soon after
// then finds it within one store.
inline void upperCaseInChunk(char* bytes, std::size_t size) {
    const Chunk original = loadChunk(bytes);
#if defined(__SSE2__)
    // Signed comparisons: bytes from 0x80 up are negative, so never letters.
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(original.bytes, _mm_set1_epi8('a' - 1)),
                                          _mm_cmpgt_epi8(_mm_set1_epi8('z' + 1), original.bytes));
    const Chunk caseBits = firstBytes({_mm_and_si128(letters, _mm_set1_epi8(0x20))}, size);
    storeChunk(bytes, {_mm_xor_si128(original.bytes, caseBits.bytes)});
#else
    const Chunk kept = firstBytes({~std::uint64_t{0}, ~std::uint64_t{0}}, size);
    const auto blend = [](std::uint64_t word, std::uint64_t keptBytes) {
        return (upperCaseWord(word) & keptBytes) | (word & ~keptBytes);
    };
    storeChunk(bytes, {blend(original.first, kept.first), blend(original.second, kept.second)});
#endif
}

}  // namespace quelbrin
