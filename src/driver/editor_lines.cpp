/*
 * Maps counted lines to editor places by prediction: place() stores a line only where the last
 * change mispredicts it, and of() predicts from the nearest change at or before the line. Lines
 * must be placed in ascending order, since the search needs changes_ sorted.
 */
#include "driver/editor_lines.hpp"

#include <algorithm>

namespace quelbrin {

namespace {

struct Ordered {
    bool operator()(std::int32_t number, const auto& change) const { return number < change.counted; }
};

}  // namespace

// A line after a change is on the next editor line, from its start.
EditorPlace EditorLines::following(const Change& change, std::int32_t counted) {
    return {change.place.line + (counted - change.counted), 0};
}

EditorPlace EditorLines::of(std::int32_t counted) const {
    const auto after = std::upper_bound(changes_.begin(), changes_.end(), counted, Ordered());
    if (after == changes_.begin()) return {counted, 0};
    const Change& last = *(after - 1);
    return last.counted == counted ? last.place : following(last, counted);
}

void EditorLines::place(std::int32_t counted, EditorPlace place) {
    last_ = counted;
    const EditorPlace expected = changes_.empty() ? EditorPlace{counted, 0} : following(changes_.back(), counted);
    if (expected.line != place.line || expected.columnBase != place.columnBase) changes_.push_back({counted, place});
}

}  // namespace quelbrin
