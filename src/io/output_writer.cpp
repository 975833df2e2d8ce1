#include "io/output_writer.hpp"

#include <array>

namespace quelbrin {

// Room past the capacity takes the overrun of chunked copies; the
// buffer starts zeroed, so that reading past what was written never reads
// undefined bytes.
OutputWriter::OutputWriter(ByteSink& sink, std::size_t capacity)
    : sink_(sink), buffer_(new char[capacity + shortestCopy]()), capacity_(capacity) {}

void OutputWriter::drain() {
    if (used_ > 0 && !failed_) failed_ = !sink_.write(buffer_.get(), used_);
    handedOn_ += used_;
    used_ = 0;
}

void OutputWriter::writeLarge(std::string_view text) {
    drain();
    if (text.size() < capacity_) {
        std::memcpy(buffer_.get(), text.data(), text.size());
        used_ = text.size();
    } else {
        if (!failed_) failed_ = !sink_.write(text.data(), text.size());
        handedOn_ += text.size();
    }
}

namespace {

// "00" to "99": numbers are formatted two digits at a time.
constexpr auto digitPairs = [] {
    std::array<char, 200> pairs{};
    for (int value = 0; value < 100; ++value) {
        pairs[2 * value] = static_cast<char>('0' + value / 10);
        pairs[2 * value + 1] = static_cast<char>('0' + value % 10);
    }
    return pairs;
}();

}  // namespace

std::string_view formatDecimal(std::int64_t number, DecimalText& field) {
    char* const end = field + sizeof field;
    char* first = end;
    // The magnitude is taken in unsigned arithmetic so that the most negative
    // value needs no special case.
    std::uint64_t magnitude = number < 0 ? 0 - static_cast<std::uint64_t>(number)
                                         : static_cast<std::uint64_t>(number);
    while (magnitude >= 100) {
        first -= 2;
        std::memcpy(first, &digitPairs[2 * (magnitude % 100)], 2);
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        first -= 2;
        std::memcpy(first, &digitPairs[2 * magnitude], 2);
    } else {
        *--first = static_cast<char>('0' + magnitude);
    }
    if (number < 0) *--first = '-';
    return {first, static_cast<std::size_t>(end - first)};
}

OutputWriter& OutputWriter::operator<<(std::int64_t number) {
    DecimalText field;
    return *this << formatDecimal(number, field);
}

OutputWriter& OutputWriter::operator<<(std::int32_t number) {
    return *this << static_cast<std::int64_t>(number);
}

OutputWriter& OutputWriter::operator<<(std::uint32_t number) {
    return *this << static_cast<std::int64_t>(number);
}

bool OutputWriter::flush() {
    drain();
    return !failed_;
}

}  // namespace quelbrin
