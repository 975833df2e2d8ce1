#include "run/nasm_number.hpp"

namespace quelbrin::run {

namespace {

bool isAssemblerBlank(char byte) { return byte == ' ' || byte == '\t'; }

// The radix a prefix's second letter or a suffix names, or 0. The line
// arrives upper-cased.
int radixOfLetter(char letter) {
    switch (letter) {
        case 'B': case 'Y': return 2;
        case 'O': case 'Q': return 8;
        case 'D': case 'T': return 10;
        case 'H': case 'X': return 16;
        default: return 0;
    }
}

int digitValue(char byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    // Above the largest radix, 16, so the caller's digit test refuses the byte.
    return 99;
}

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

// `digits` read in `radix`, underscores among them skipped: none unless
// there is a digit (or `digitSeen`) and every other byte is a digit of the
// radix. The
// assembler warns of a number too wide for the word and keeps its low 32
// bits, so the value wraps as it is read.
std::optional<std::uint32_t> digitsIn(std::string_view digits, int radix, bool digitSeen = false) {
    std::uint32_t value = 0;
    bool anyDigit = digitSeen;
    for (char byte : digits) {
        if (byte == '_') continue;
        const int digit = digitValue(byte);
        if (digit >= radix) return std::nullopt;
        value = value * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(digit);
        anyDigit = true;
    }
    if (!anyDigit) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> magnitude(std::string_view number) {
    if (number.empty()) return std::nullopt;
    if (number[0] == '$') {
        number.remove_prefix(1);
        if (number.empty() || !isDigit(number[0])) return std::nullopt;
        return digitsIn(number, 16);
    }
    if (!isDigit(number[0])) return std::nullopt;
    // A suffix goes first: 0DH is 0D in hex, 13, though 0D is a prefix
    // too. Only B and D are both a prefix letter and a hex digit, so the
    // two readings never both succeed.
    if (const int radix = radixOfLetter(number.back()); radix != 0 && number.size() > 1) {
        if (const std::optional<std::uint32_t> value = digitsIn(number.substr(0, number.size() - 1), radix)) return value;
    }
    if (const int radix = number.size() > 2 && number[0] == '0' ? radixOfLetter(number[1]) : 0; radix != 0) {
        return digitsIn(number.substr(2), radix, true);  // the prefix's 0 is a digit: 0X_ is 0
    }
    return digitsIn(number, 10);
}

}  // namespace

std::string_view assemblerWord(std::string_view operand) {
    operand = operand.substr(0, operand.find(';'));
    while (!operand.empty() && isAssemblerBlank(operand.front())) operand.remove_prefix(1);
    while (!operand.empty() && isAssemblerBlank(operand.back())) operand.remove_suffix(1);
    return operand;
}

std::optional<std::int32_t> nasmNumber(std::string_view operand) {
    std::string_view number = assemblerWord(operand);
    bool negative = false;
    if (!number.empty() && (number[0] == '-' || number[0] == '+')) {
        negative = number[0] == '-';
        number.remove_prefix(1);
    }
    const std::optional<std::uint32_t> value = magnitude(number);
    if (!value) return std::nullopt;
    const std::uint32_t word = *value;
    // Negated unsigned, where 2147483648 maps to itself and becomes INT32_MIN without signed
    // overflow.
    return static_cast<std::int32_t>(negative ? 0u - word : word);
}

}  // namespace quelbrin::run
