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

namespace quelbrin {

// 32-bit arithmetic that wraps around instead of overflowing.
constexpr std::int32_t wrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr std::int32_t wrappingTimes4(std::int32_t a) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * 4u);
}

}  // namespace quelbrin
