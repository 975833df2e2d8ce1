#pragma once
// The two ends the translator reads from and writes to: open files in the
// command-line tool, strings in the tests and the fuzz target.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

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

// A file opened by the caller, who also closes it.
class FileSource final : public ByteSource {
public:
    explicit FileSource(platform::FileHandle file) : file_(file) {}
    std::int64_t read(char* into, std::size_t size) override;
    bool rewind() override;
    // Known for a regular file.
    std::int64_t size() override;

private:
    platform::FileHandle file_;
};

// A file opened by the caller, who also closes it.
class FileSink final : public ByteSink {
public:
    explicit FileSink(platform::FileHandle file) : file_(file) {}
    bool write(const char* bytes, std::size_t size) override;

private:
    platform::FileHandle file_;
};

// Standard output, for the console text.
class ConsoleSink final : public ByteSink {
public:
    bool write(const char* bytes, std::size_t size) override { return platform::writeConsole(bytes, size); }
};

// Standard error, for the messages of the -gnu form.
class ErrorConsoleSink final : public ByteSink {
public:
    bool write(const char* bytes, std::size_t size) override { return platform::writeErrorConsole(bytes, size); }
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
