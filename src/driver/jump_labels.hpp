#pragma once
// The lines that jumps name, collected by the pre-scan and then asked for
// line by line, in increasing order, by the translation pass.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace quelbrin {

class JumpLabels {
public:
    // A target that no counted line can carry (0 or less) is not kept.
    void record(std::int32_t line);
    // Ends recording: the targets are sorted and each kept once.
    void seal();
    // True when `line` is a target. Lines must come in increasing order.
    // Asked once per line, so the usual answer, not yet, is inline.
    bool isTarget(std::int32_t line) { return line >= nextTarget_ && reachTarget(line); }

private:
    void compact();
    bool reachTarget(std::int32_t line);

    std::vector<std::int32_t> lines_;
    // Duplicates are folded whenever the list reaches this size, so that it
    // grows with the distinct targets only.
    std::size_t compactAt_ = 4096;
    std::size_t sortedCount_ = 0;  // lines_ is sorted and distinct up to here
    std::size_t cursor_ = 0;
    // No line before it is a target.
    std::int32_t nextTarget_ = std::numeric_limits<std::int32_t>::max();
};

}  // namespace quelbrin
