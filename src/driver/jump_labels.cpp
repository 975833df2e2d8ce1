#include "driver/jump_labels.hpp"

#include <algorithm>

namespace quelbrin {

JumpLabels::JumpLabels(std::int32_t lastLine)
    : lastLine_(std::max(lastLine, 0)), bits_(zeroedBlock<std::uint64_t>(wordCount())) {}

void JumpLabels::absorb(const JumpLabels& other) {
    const std::size_t count = std::min(wordCount(), other.wordCount());
    for (std::size_t at = 0; at < count; ++at) {
        if (other.bits_[at] != 0) bits_[at] |= other.bits_[at];
    }
}

}  // namespace quelbrin
