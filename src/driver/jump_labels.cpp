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
}

bool JumpLabels::isTarget(std::int32_t line) {
    while (cursor_ < lines_.size() && lines_[cursor_] < line) ++cursor_;
    return cursor_ < lines_.size() && lines_[cursor_] == line;
}

}  // namespace quelbrin
