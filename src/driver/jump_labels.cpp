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

void JumpLabels::compact() {
    std::sort(lines_.begin(), lines_.end());
    lines_.erase(std::unique(lines_.begin(), lines_.end()), lines_.end());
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
