#pragma once
// The two ends the translator reads from and writes to: strings here, for
// the tests, the fuzz target and the page; open files in io/file_stream.hpp.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quelbrin {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Bytes read into `into`, 0 at the end of the input, -1 on a read error.
    virtual std::int64_t read(char* into, std::size_t size) = 0;
    // Back to the first byte; false when the input cannot be read again.
    virtual bool rewind() = 0;
    // How many bytes there are, or -1 when that is not known beforehand.
    virtual std::int64_t size() { return -1; }
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // False when not every byte could be written.
    virtual bool write(const char* bytes, std::size_t size) = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view text) : text_(text) {}
    std::int64_t read(char* into, std::size_t size) override;
    bool rewind() override;
    std::int64_t size() override { return static_cast<std::int64_t>(text_.size()); }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

class MemorySink final : public ByteSink {
public:
    bool write(const char* bytes, std::size_t size) override;
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace quelbrin
