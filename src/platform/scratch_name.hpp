#pragma once
// The random part of a temporary name beside a file, the same on every
// system: letters and digits from a pseudo-random sequence, so that runs
// side by side in one folder seldom pick the same name; a name taken is
// tried again with the next ones.

#include <cstddef>
#include <cstdint>

namespace quelbrin::platform {

inline constexpr std::size_t scratchLetters = 6;

// Appends the next scratchLetters letters or digits of the sequence that
// `state` (seeded from the clock and the process) stands at to `path`, a
// narrow or wide string.
template <typename String>
void appendScratchLetters(String& path, std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15;
    std::uint64_t random = state;
    random = (random ^ (random >> 30)) * 0xBF58476D1CE4E5B9;
    random = (random ^ (random >> 27)) * 0x94D049BB133111EB;
    random ^= random >> 31;
    constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (std::size_t letter = 0; letter < scratchLetters; ++letter) {
        path += static_cast<typename String::value_type>(alphabet[(random >> (8 * letter)) % 36]);
    }
}

}  // namespace quelbrin::platform
