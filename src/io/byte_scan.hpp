#pragma once
// Scans of the line reader's buffer, sixteen bytes at a time where the
// processor has SSE2. They may look at up to 15 bytes past the data they are
// given, so the buffer keeps that much room after its data.

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quelbrin::scan {

inline constexpr std::size_t slack = 16;

// Offset of the first line feed or NUL among the first `size` bytes, or `size`.
inline std::size_t firstLineFeedOrNul(const char* bytes, std::size_t size) {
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
inline std::size_t firstOfLetter(const char* bytes, std::size_t size, char lowerCaseLetter) {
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

}  // namespace quelbrin::scan
