#pragma once
// Which frame cells the running part may use (program.hpp says why). The
// running part's registers count words from the bottom of the stack: its
// frame cell n is word bp + n - 1, its locals end below floor, and the words
// its caller pushed start at cellLow.

#include <cstdint>

namespace quelbrin::run {

// Whether frame cell `cell` is live for a read or, with `writing`, a write:
// a local the INIT reserved, a parameter the caller pushed, or for a read
// the saved ebp (0) and the return address (-1). The main program has none.
constexpr bool cellIsLive(std::int32_t cell, bool writing, bool inRoutine, std::uint32_t bp, std::uint32_t floor,
                          std::uint32_t cellLow) {
    if (!inRoutine) return false;
    const std::int64_t index = std::int64_t{bp} + cell - 1;
    if (cell >= 1) return index < floor;
    if (cell <= -2) return index >= cellLow;
    return !writing;
}

// The same rule for a routine's locals 1 to `locals` and its parameters -2
// to -1 - `arguments` (0 for none of either), as a straight run's entry
// asks it: a local lives below floor, an argument from cellLow up.
constexpr bool cellsAreLive(std::uint32_t locals, std::uint32_t arguments, std::uint32_t bp, std::uint32_t floor,
                            std::uint32_t cellLow) {
    return std::uint64_t{bp} + locals <= floor && std::uint64_t{bp} >= std::uint64_t{cellLow} + 2 + arguments;
}

}  // namespace quelbrin::run
