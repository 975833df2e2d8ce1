/*
 * Sizes the bit block from lastLine_, raised to 0 first if negative.
 */
#include "driver/jump_labels.hpp"

#include <algorithm>

namespace quelbrin {

JumpLabels::JumpLabels(std::int32_t lastLine)
    : lastLine_(std::max(lastLine, 0)), bits_(zeroedBlock<std::uint64_t>(wordCount())) {}

}  // namespace quelbrin
