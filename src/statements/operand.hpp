#pragma once
// Operands read as numbers: blanks, then an optional sign and decimal digits
// up to the first other byte. No digits reads as 0.

#include <cstdint>
#include <string_view>

namespace quelbrin {

struct OperandValue {
    std::int32_t value = 0;
    bool inRange = true;  // false when the digits lie outside the 32-bit range
};

OperandValue operandValue(std::string_view token);

}  // namespace quelbrin
