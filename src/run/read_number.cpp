/*
 * Turns console bytes into the 32-bit value of one READ. readNumber() scans through a Cursor,
 * which looks ahead by offset while the input's own position stays put, and takes the bytes once
 * the number is decided. peek() pulls in further blocks when the scan passes the held bytes. The
 * digits are accumulated in two ways at once, and the target chooses which becomes the result.
 */
#include "run/read_number.hpp"

#include "fixed_text.hpp"

namespace quelbrin::run {

bool MachineInput::seek(std::uint64_t position) {
    // Bytes before heldFrom_ have been erased by readMore() and cannot be returned to; the
    // position just past the last held byte is still valid.
    if (position < heldFrom_ || position > heldFrom_ + held_.size()) return false;
    taken_ = position;
    return true;
}

bool MachineInput::readMore() {
    if (trace_) trace_->flush();
    if (shownFirst_) shownFirst_->flush();
    // What READ has taken is not needed again.
    held_.erase(0, static_cast<std::size_t>(taken_ - heldFrom_));
    heldFrom_ = taken_;
    constexpr std::size_t block = 64 * 1024;
    const std::size_t had = held_.size();
    held_.resize(had + block);
    const std::int64_t got = source_->read(held_.data() + had, block);
    held_.resize(had + static_cast<std::size_t>(got > 0 ? got : 0));
    // A read broken off by the interruption leaves ended_ unset, so a later READ can try the
    // source again; any other failure ends the input, as zero bytes do.
    if (got < 0 && interruption_ && *interruption_) return false;
    if (got <= 0) ended_ = true;
    return got > 0;
}

int MachineInput::peek(std::size_t offset) {
    const std::uint64_t at = taken_ + offset - heldFrom_;
    while (at >= held_.size()) {
        if (ended_) return end;
        // When readMore() fails but has set ended_, the loop goes round once more and returns end,
        // not pending.
        if (!source_ || (!readMore() && !ended_)) return pending;
    }
    return static_cast<unsigned char>(held_[static_cast<std::size_t>(at)]);
}

namespace {

bool isSpace(int byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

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

// The bytes of one READ, looked at before any is taken.
class Cursor {
public:
    explicit Cursor(MachineInput& input) : input_(input) {}
    int peek() { return input_.peek(offset_); }
    void take() { ++offset_; }
    std::size_t taken() const { return offset_; }

private:
    MachineInput& input_;
    std::size_t offset_ = 0;
};

// None when the input ran out of fed bytes before the number was decided.
std::optional<Digits> scanDigits(Cursor& input) {
    Digits digits;
    int byte = input.peek();
    while (isSpace(byte)) {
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
        digits.any = true;
        input.take();
        byte = input.peek();
        // A leading 0 already counts as a digit, so 08 gives 0 and leaves the 8 for the next READ,
        // and 0x with no hex digit after it gives 0.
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
        // Below 2^32 before the step, the value stays below 2^36 after it, so this cannot overflow
        // 64 bits.
        if (digits.saturated < pastAny) digits.saturated = digits.saturated * static_cast<std::uint64_t>(base) + value;
        digits.any = true;
        input.take();
    }
    if (byte == MachineInput::pending) return std::nullopt;
    return digits;
}

std::int32_t strtolValue(const Digits& digits) {
    constexpr std::uint64_t largest = 0x7FFFFFFF;
    if (digits.negative) {
        // Negating in unsigned arithmetic lets a magnitude of 2147483648 become INT32_MIN without
        // signed overflow.
        return digits.saturated > largest + 1 ? INT32_MIN : static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(digits.saturated));
    }
    return digits.saturated > largest ? INT32_MAX : static_cast<std::int32_t>(digits.saturated);
}

std::int32_t lowWord(const Digits& digits) {
    // 4294967297 gives 1 here, where strtolValue() gives 2147483647.
    const auto word = static_cast<std::uint32_t>(digits.wrapped);
    return static_cast<std::int32_t>(digits.negative ? 0u - word : word);
}

}  // namespace

std::optional<std::int32_t> readNumber(MachineInput& input, std::int32_t target) {
    Cursor cursor(input);
    const std::optional<Digits> digits = scanDigits(cursor);
    // Nothing has been taken yet, so the READ can be repeated from its first byte once more input
    // is fed.
    if (!digits) return std::nullopt;
    // Blanks and a sign are taken even when no digit follows: -x gives 0 and leaves the x.
    input.take(cursor.taken());
    if (!digits->any) return 0;
    return target == targetWin32 ? lowWord(*digits) : strtolValue(*digits);
}

}  // namespace quelbrin::run
