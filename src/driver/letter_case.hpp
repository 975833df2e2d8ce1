#pragma once
// Upper-casing of the ASCII letters a to z; every other byte stays as it is.
// Lines are upper-cased eight bytes at a time.

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Whole words, the last one overlapping the one before it where the size is
// not a multiple of the word (upper-casing twice changes nothing).
inline void upperCaseInPlace(char* bytes, std::size_t size) {
    if (size >= 8) {
        for (std::size_t at = 0; at + 8 < size; at += 8) upperCaseWordAt<std::uint64_t>(bytes + at);
        upperCaseWordAt<std::uint64_t>(bytes + size - 8);
    } else if (size >= 4) {
        upperCaseWordAt<std::uint32_t>(bytes);
        upperCaseWordAt<std::uint32_t>(bytes + size - 4);
    } else {
        for (std::size_t at = 0; at < size; ++at) bytes[at] = upperCase(bytes[at]);
    }
}

}  // namespace quelbrin
