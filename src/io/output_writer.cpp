/*
 * Gathers output in one buffer that goes to the sink when a text no longer fits or at flush().
 * Numbers and echoed text are formatted first and then take the same path as plain text. Nothing
 * is written out on destruction, so flush() has to come last.
 */
#include "io/output_writer.hpp"

#include <algorithm>
#include <charconv>

namespace quelbrin {

// The buffer starts zeroed, so that reading past what was written never
// reads undefined bytes.
OutputWriter::OutputWriter(ByteSink& sink, std::size_t capacity)
    : sink_(sink), buffer_(zeroedBlock<char>(capacity + room)), capacity_(capacity) {}

void OutputWriter::handOn(std::string_view text) {
    if (!failed_) failed_ = !sink_.write(text.data(), text.size());
    // Counted even after a failure, so that position() never falls back and writtenSince() knows
    // these bytes are gone.
    handedOn_ += text.size();
}

void OutputWriter::writeLarge(std::string_view text) {
    // Earlier bytes go first to keep the order. With capacity 100 and 90 used, a text of 30 sends
    // the 90 and is then buffered; one of 100 goes straight to the sink.
    if (used_ > 0) handOn({buffer_.get(), used_});
    used_ = 0;
    if (text.size() < capacity_) {
        std::copy_n(text.data(), text.size(), buffer_.get());
        used_ = text.size();
    } else {
        handOn(text);
    }
}

std::string_view formatDecimal(std::int64_t number, DecimalText& field) {
    const std::to_chars_result written = std::to_chars(field, field + sizeof field, number);
    return {field, static_cast<std::size_t>(written.ptr - field)};
}

OutputWriter& OutputWriter::operator<<(std::int64_t number) {
    DecimalText field;
    return *this << formatDecimal(number, field);
}

OutputWriter& OutputWriter::operator<<(std::int32_t number) {
    return *this << static_cast<std::int64_t>(number);
}

OutputWriter& OutputWriter::operator<<(std::uint32_t number) {
    // Widened to 64 bits, so 4294967295 does not turn negative.
    return *this << static_cast<std::int64_t>(number);
}

OutputWriter& OutputWriter::operator<<(Echoed echoed) {
    if (!escapeControls_) return *this << echoed.text;
    // Where char is signed, bytes from 0x80 up are negative; the first test lets them through, so
    // UTF-8 text stays intact.
    const auto isControl = [](char byte) { return (byte >= 0 && byte < 0x20 && byte != '\t') || byte == 0x7F; };
    std::string_view rest = echoed.text;
    while (!rest.empty()) {
        const auto control = std::find_if(rest.begin(), rest.end(), isControl);
        const auto plain = static_cast<std::size_t>(control - rest.begin());
        *this << rest.substr(0, plain);
        if (plain == rest.size()) break;
        constexpr char digits[] = "0123456789abcdef";
        const auto byte = static_cast<unsigned char>(rest[plain]);
        const char escape[] = {'\\', 'x', digits[byte >> 4], digits[byte & 15]};
        *this << std::string_view(escape, sizeof escape);
        rest.remove_prefix(plain + 1);
    }
    return *this;
}

bool OutputWriter::flush() {
    if (used_ > 0) handOn({buffer_.get(), used_});
    used_ = 0;
    return !failed_;
}

}  // namespace quelbrin
