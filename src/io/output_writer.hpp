#pragma once
// Collects the output in one large buffer and hands it to the sink in large
// blocks. A failed write is remembered, and later output is dropped; flush()
// reports whether everything written so far reached the sink.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io/byte_stream.hpp"
#include "io/chunk.hpp"
#include "io/zeroed_block.hpp"

namespace quelbrin {

// Room for the decimal text of any 64-bit integer, sign included.
using DecimalText = char[20];

// The decimal text of `number`, written into `field`.
std::string_view formatDecimal(std::int64_t number, DecimalText& field);

// A text from the input or the command line, which may hold control bytes.
struct Echoed {
    std::string_view text;
};
inline Echoed echoed(std::string_view text) { return {text}; }

class OutputWriter {
public:
    static constexpr std::size_t defaultCapacity = 256 * 1024;
    // Bytes after the buffer's capacity, so that the line memory can keep a
    // text writtenSince() returns and write it again with writeChunked(),
    // both a chunk at a time.
    static constexpr std::size_t room = shortestCopy;

    explicit OutputWriter(ByteSink& sink, std::size_t capacity = defaultCapacity);
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    [[gnu::always_inline]] OutputWriter& operator<<(std::string_view text) {
        if (text.size() <= capacity_ - used_) {
            std::copy_n(text.data(), text.size(), buffer_.get() + used_);
            used_ += text.size();
        } else {
            writeLarge(text);
        }
        return *this;
    }
    // Writes `text` a chunk at a time: its bytes must be readable up to
    // copiedSize(text.size()) from its start, as writtenSince() gives them.
    void writeChunked(std::string_view text) {
        if (text.size() <= capacity_ - used_) {
            copyChunks(buffer_.get() + used_, text.data(), text.size());
            used_ += text.size();
        } else {
            writeLarge(text);
        }
    }
    OutputWriter& operator<<(char byte) { return *this << std::string_view(&byte, 1); }
    // As it is, or with escapeControls(true) each control byte but the tab
    // as \x and two hex digits, so that no sequence in it reaches a
    // terminal as a command.
    OutputWriter& operator<<(Echoed text);
    void escapeControls(bool escape) { escapeControls_ = escape; }
    // Decimal, with a minus sign when negative.
    OutputWriter& operator<<(std::int32_t number);
    OutputWriter& operator<<(std::int64_t number);
    OutputWriter& operator<<(std::uint32_t number);

    // Writes out what is buffered; false if any write so far has failed.
    bool flush();
    // Whether a write has failed, without writing out what is buffered.
    bool failed() const { return failed_; }

    // How many bytes have been written to the writer so far.
    std::uint64_t position() const { return handedOn_ + used_; }
    // The bytes written since `earlier` (a position), while they are all
    // still in the buffer; empty once any of them has been handed on. They
    // are readable up to copiedSize(size) from their start (see room).
    std::string_view writtenSince(std::uint64_t earlier) const {
        if (earlier < handedOn_) return {};
        const auto start = static_cast<std::size_t>(earlier - handedOn_);
        return {buffer_.get() + start, used_ - start};
    }

private:
    void writeLarge(std::string_view text);
    // Hands `text` to the sink, unless a write has failed before.
    void handOn(std::string_view text);

    ByteSink& sink_;
    ZeroedBlock<char> buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    std::uint64_t handedOn_ = 0;  // bytes that left the buffer, written or not
    bool failed_ = false;
    bool escapeControls_ = false;
};

}  // namespace quelbrin
