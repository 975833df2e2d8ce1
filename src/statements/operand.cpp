/*
 * Converts one operand token to a 32-bit value in a single pass over its bytes, and reports a
 * number that does not fit instead of cutting it down.
 */
#include "statements/operand.hpp"

namespace quelbrin {

namespace {
bool isWhiteSpace(char byte) {
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// '/' lies one below '0', so it wraps to 255 and fails the test.
bool isDigit(char byte) { return static_cast<unsigned char>(byte - '0') <= 9; }
}  // namespace

OperandValue operandValue(std::string_view token) {
    const char* at = token.data();
    const char* const end = at + token.size();
    while (at != end && isWhiteSpace(*at)) ++at;
    bool negative = false;
    if (at != end && (*at == '-' || *at == '+')) negative = *at++ == '-';

    // Past 2^31 the magnitude stops growing, so that it cannot overflow.
    constexpr std::int64_t limit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (; at != end && isDigit(*at); ++at) {
        if (magnitude <= limit) magnitude = magnitude * 10 + (*at - '0');
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    // The range is uneven: -2147483648 passes, 2147483648 does not.
    if (value < -limit || value >= limit) return {0, false};
    return {static_cast<std::int32_t>(value), true};
}

}  // namespace quelbrin
