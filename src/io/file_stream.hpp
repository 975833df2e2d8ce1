#pragma once
// The ends of a translation in the command-line tool: open files and the
// console, through the system's seam. The page has neither.

#include <cstddef>
#include <cstdint>

#include "io/byte_stream.hpp"
#include "platform/platform.hpp"

namespace quelbrin {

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

}  // namespace quelbrin
