#pragma once
// What the -warn check needs to know of a statement once its line is gone:
// enough to judge the same line again when the memory of lines writes it a
// second time without translating it.

#include <cstdint>

namespace quelbrin {

struct LineFacts {
    // The frame cell the statement reads or writes, or the labelled line a
    // jump goes to (0 when its label is not defined); else 0.
    std::int32_t operand = 0;
    std::uint8_t code = 0;
    bool global = false;  // a variable statement with scope GLOBAL
};

}  // namespace quelbrin
