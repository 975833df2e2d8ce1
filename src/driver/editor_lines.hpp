#pragma once
// Which line of the file, as an editor counts them (every line, empty ones
// too, and the pieces of a long line as the one line they are), each line
// the translation counts stands on. Kept only where the two numbers stop
// going in step, so that a program with few empty lines costs almost nothing
// however long it is.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quelbrin {

struct EditorPlace {
    std::int64_t line = 0;
    std::int64_t columnBase = 0;  // bytes of the line before the piece
};

class EditorLines {
public:
    // Counted line `counted`, the next after the one placed before, stands
    // at `place`.
    void place(std::int32_t counted, EditorPlace place);
    EditorPlace of(std::int32_t counted) const;
    // Whether counted line `counted` was placed: a jump may name a line the
    // program does not have.
    bool holds(std::int32_t counted) const { return counted >= 1 && counted <= last_; }
    // What the changes kept cost.
    std::size_t keptBytes() const { return changes_.capacity() * sizeof(Change); }

private:
    struct Change {
        std::int32_t counted;
        EditorPlace place;
    };

    static EditorPlace following(const Change& change, std::int32_t counted);

    std::vector<Change> changes_;  // where the lines stopped going in step, in order
    std::int32_t last_ = 0;        // the last counted line placed
};

}  // namespace quelbrin
