#include "driver/jump_labels.hpp"

#include <algorithm>

namespace quelbrin {

void JumpLabels::record(std::int32_t line) {
    if (line < 1) return;
    if (lines_.size() >= compactAt_) {
        compact();
        compactAt_ = std::max(compactAt_, 2 * lines_.size());
    }
    lines_.push_back(line);
}

// Only the targets recorded since the last time need sorting; they are then
// merged into the sorted ones.
void JumpLabels::compact() {
    const auto recent = lines_.begin() + static_cast<std::ptrdiff_t>(sortedCount_);
    std::sort(recent, lines_.end());
    lines_.erase(std::unique(recent, lines_.end()), lines_.end());
    std::inplace_merge(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(sortedCount_), lines_.end());
    lines_.erase(std::unique(lines_.begin(), lines_.end()), lines_.end());
    sortedCount_ = lines_.size();
}

void JumpLabels::seal() {
    compact();
    cursor_ = 0;
    nextTarget_ = lines_.empty() ? std::numeric_limits<std::int32_t>::max() : lines_.front();
}

bool JumpLabels::reachTarget(std::int32_t line) {
    while (cursor_ < lines_.size() && lines_[cursor_] < line) ++cursor_;
    if (cursor_ == lines_.size()) return false;
    nextTarget_ = lines_[cursor_];
    return nextTarget_ == line;
}

}  // namespace quelbrin
