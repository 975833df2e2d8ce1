#pragma once
// What the built program's instructions do to 32-bit words, written once for
// the templates (the numbers they work out), -warn's constant following and
// -run. The templates' instructions are the truth (arithmetic.cpp); these
// follow them.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quelbrin::rules {

// add, sub and imul keep the low 32 bits.
constexpr std::int32_t wrappingSum(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrappingDifference(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrappingProduct(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// idiv faults on a divisor of 0, and on -2147483648 / -1, whose quotient
// does not fit in 32 bits.
constexpr bool divisionFaults(std::int32_t a, std::int32_t b) { return b == 0 || (b == -1 && a == INT32_MIN); }
// Whether some dividend faults with divisor `b`.
constexpr bool divisorCanFault(std::int32_t b) { return divisionFaults(INT32_MIN, b); }

// idiv truncates toward zero; the remainder takes the dividend's sign. Only
// for a division that does not fault.
constexpr std::int32_t quotient(std::int32_t a, std::int32_t b) { return a / b; }
constexpr std::int32_t remainder(std::int32_t a, std::int32_t b) { return a % b; }

// A comparison leaves 0 when its relation holds, 1 when it does not.
constexpr std::int32_t comparisonResult(bool holds) { return holds ? 0 : 1; }

// The relations a comparison can test.
enum class Relation : std::uint8_t { equal, greater, less, greaterOrEqual, lessOrEqual, notEqual };

constexpr bool relationHolds(Relation relation, std::int32_t a, std::int32_t b) {
    switch (relation) {
        case Relation::equal: return a == b;
        case Relation::greater: return a > b;
        case Relation::less: return a < b;
        case Relation::greaterOrEqual: return a >= b;
        case Relation::lessOrEqual: return a <= b;
        case Relation::notEqual: return a != b;
    }
    return false;
}

// The output defines its labels, routines and globals with the plain decimal
// of a positive number, so only that text names one: digits without a
// leading zero, at most 2147483647. Anything else names nothing.
constexpr std::optional<std::int32_t> symbolNumber(std::string_view text) {
    if (text.empty() || text.size() > 10 || text[0] < '1' || text[0] > '9') return std::nullopt;
    std::int64_t value = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9') return std::nullopt;
        value = value * 10 + (digit - '0');
    }
    if (value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace quelbrin::rules
