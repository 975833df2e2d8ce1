#pragma once
// The lines that jumps name, collected by the pre-scan and then asked for
// line by line by the translation pass.
//
// One bit per line that the pass can reach, so that recording a target and
// asking for a line each take one step whatever the lines are, and a target
// named many times costs nothing more. The bits are a zeroed block whose
// pages are mapped only once a target falls in them: a program whose jumps
// name few lines keeps few of them.

#include <cstddef>
#include <cstdint>

#include "io/zeroed_block.hpp"

namespace quelbrin {

class JumpLabels {
public:
    // Lines after `lastLine` are never asked for, so no target after it is kept.
    explicit JumpLabels(std::int32_t lastLine);

    // A target that no counted line can carry (0 or less) is not kept.
    void record(std::int32_t line) {
        if (isKept(line)) bits_[wordOf(line)] |= bitOf(line);
    }
    // Asked once per line, so inline.
    bool isTarget(std::int32_t line) const { return isKept(line) && (bits_[wordOf(line)] & bitOf(line)) != 0; }

private:
    static std::size_t wordOf(std::int32_t line) { return static_cast<std::uint32_t>(line) / 64; }
    static std::uint64_t bitOf(std::int32_t line) { return std::uint64_t{1} << (static_cast<std::uint32_t>(line) % 64); }
    bool isKept(std::int32_t line) const { return line >= 1 && line <= lastLine_; }
    std::size_t wordCount() const { return wordOf(lastLine_) + 1; }

    std::int32_t lastLine_;
    ZeroedBlock<std::uint64_t> bits_;
};

}  // namespace quelbrin
