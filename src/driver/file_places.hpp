#pragma once
// Where each line the line reader gives stands in the file, for the
// translation pass and for -run's decoder alike.

#include <cstddef>
#include <cstdint>

#include "driver/editor_lines.hpp"
#include "io/line_reader.hpp"

namespace quelbrin {

// With -g, and for the messages that name editor lines: where each line
// read stands in the file, empty lines and the pieces of long lines counted
// as an editor counts them; and, for the warnings, the places of the counted
// lines where they stop going in step.
class FilePlaces {
public:
    explicit FilePlaces(EditorLines* counted) : counted_(counted) {}

    // The line just read, before it is changed.
    void read(const LineReader& reader, std::size_t size) {
        current_ = next_;
        if (reader.lastEndedLine()) {
            ++next_.line;
            next_.columnBase = 0;
        } else {
            next_.columnBase += static_cast<std::int64_t>(size);
        }
    }
    void counted(std::int32_t lineNumber) {
        if (counted_) counted_->place(lineNumber, current_);
    }
    const EditorPlace& current() const { return current_; }

private:
    EditorLines* counted_;
    EditorPlace current_;
    EditorPlace next_{1, 0};
};

}  // namespace quelbrin
