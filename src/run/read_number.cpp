/*
 * Reads one integer at a time from buffered input, looking one byte ahead. readNumber has
 * scanDigits walk the bytes with peek and take, gathering the magnitude in two forms at once, then
 * picks the form that suits the target. The position lives in ProgramInput, so a call starts at
 * the byte where the last one stopped.
 */
#include "run/read_number.hpp"

#include "fixed_text.hpp"

namespace quelbrin::run {

void ProgramInput::refill() {
    if (trace_) trace_->flush();
    shownFirst_.flush();
    next_ = 0;
    // A count of 0 or below empties the buffer and sets ended_, so peek then returns end without
    // calling here again.
    const auto got = static_cast<std::int64_t>(source_.read(buffer_.get(), bufferSize));
    filled_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    ended_ = got <= 0;
}

namespace {

bool isSpace(int byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// Gives -1 for a byte that is no digit of this base, the end marker included, which stops the loop
// in scanDigits.
int digitIn(int byte, int base) {
    int value = 99;
    if (byte >= '0' && byte <= '9') value = byte - '0';
    if (byte >= 'a' && byte <= 'f') value = byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F') value = byte - 'A' + 10;
    return value < base ? value : -1;
}

// What the digits read: their sign, their magnitude (stopped from growing
// past 2^32 for glibc, kept modulo 2^64 for msvcrt) and whether any digit
// was read at all.
struct Digits {
    bool negative = false;
    std::uint64_t saturated = 0;
    std::uint64_t wrapped = 0;
    bool any = false;
};

Digits scanDigits(ProgramInput& input) {
    Digits digits;
    int byte = input.peek();
    while (byte != ProgramInput::end && isSpace(byte)) {
        input.take();
        byte = input.peek();
    }
    if (byte == '-' || byte == '+') {
        digits.negative = byte == '-';
        input.take();
        byte = input.peek();
    }
    int base = 10;
    if (byte == '0') {
        // The 0 is a digit in itself, so a lone 0 counts as read; 08 gives 0 and leaves the 8.
        digits.any = true;
        input.take();
        byte = input.peek();
        base = 8;
        if (byte == 'x' || byte == 'X') {
            base = 16;
            input.take();
            byte = input.peek();
        }
    }
    constexpr std::uint64_t pastAny = std::uint64_t{1} << 32;
    for (int digit; (digit = digitIn(byte, base)) >= 0; byte = input.peek()) {
        const auto value = static_cast<std::uint64_t>(digit);
        digits.wrapped = digits.wrapped * static_cast<std::uint64_t>(base) + value;
        // Growth stops at 2^32 or above, and one step from below that stays under 2^37, so 64 bits
        // cannot overflow.
        if (digits.saturated < pastAny) digits.saturated = digits.saturated * static_cast<std::uint64_t>(base) + value;
        digits.any = true;
        input.take();
    }
    return digits;
}

std::int32_t strtolValue(const Digits& digits) {
    constexpr std::uint64_t largest = 0x7FFFFFFF;
    if (digits.negative) {
        // A magnitude of 2147483648 still fits with a minus sign and gives INT32_MIN through the
        // unsigned negation.
        return digits.saturated > largest + 1 ? INT32_MIN : static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(digits.saturated));
    }
    return digits.saturated > largest ? INT32_MAX : static_cast<std::int32_t>(digits.saturated);
}

std::int32_t lowWord(const Digits& digits) {
    const auto word = static_cast<std::uint32_t>(digits.wrapped);
    return static_cast<std::int32_t>(digits.negative ? 0u - word : word);
}

}  // namespace

std::int32_t readNumber(ProgramInput& input, std::int32_t target) {
    const Digits digits = scanDigits(input);
    if (!digits.any) return 0;
    return target == targetWin32 ? lowWord(digits) : strtolValue(digits);
}

}  // namespace quelbrin::run
