#include "statements/operand.hpp"

namespace quelbrin {

namespace {
bool isWhiteSpace(char byte) {
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}
}  // namespace

OperandValue operandValue(std::string_view token) {
    std::size_t at = 0;
    while (at < token.size() && isWhiteSpace(token[at])) ++at;
    bool negative = false;
    if (at < token.size() && (token[at] == '-' || token[at] == '+')) negative = token[at++] == '-';

    // Past 2^31 the magnitude stops growing, so that it cannot overflow.
    constexpr std::int64_t limit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (; at < token.size() && token[at] >= '0' && token[at] <= '9'; ++at) {
        if (magnitude <= limit) magnitude = magnitude * 10 + (token[at] - '0');
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value < -limit || value >= limit) return {0, false};
    return {static_cast<std::int32_t>(value), true};
}

}  // namespace quelbrin
