#pragma once
// What the -warn check needs to know of a statement once its line is gone:
// enough to judge the same line again when the memory of lines writes it a
// second time without translating it.

#include <cstdint>

namespace quelbrin {

struct LineFacts {
    // The frame cell the statement reads or writes, the labelled line a jump
    // goes to or the routine a CALL names (0 when the label or routine
    // cannot be defined), or an INIT's count; else 0.
    std::int32_t operand = 0;
    std::uint8_t code = 0;
    bool global = false;  // a variable statement with scope GLOBAL
};

}  // namespace quelbrin
