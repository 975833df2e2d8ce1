#include "io/byte_stream.hpp"

#include <algorithm>
#include <cstring>

namespace quelbrin {

ssize_t FileSource::read(char* into, std::size_t size) { return platform::read(file_, into, size); }

bool FileSource::rewind() { return platform::seekToStart(file_); }

std::int64_t FileSource::size() { return platform::regularFileSize(file_); }

namespace {

// Bytes `begin` to `end` of a file, read at their positions.
class FilePart final : public ByteSource {
public:
    FilePart(platform::FileHandle file, std::uint64_t begin, std::uint64_t end)
        : file_(file), begin_(begin), at_(begin), end_(end) {}
    ssize_t read(char* into, std::size_t size) override {
        if (size > end_ - at_) size = static_cast<std::size_t>(end_ - at_);
        if (size == 0) return 0;
        const std::int64_t got = platform::readAt(file_, into, size, at_);
        if (got > 0) at_ += static_cast<std::uint64_t>(got);
        return got;
    }
    bool rewind() override {
        at_ = begin_;
        return true;
    }

private:
    platform::FileHandle file_;
    std::uint64_t begin_;
    std::uint64_t at_;
    std::uint64_t end_;
};

}  // namespace

std::unique_ptr<ByteSource> FileSource::part(std::uint64_t begin, std::uint64_t end) {
    return std::make_unique<FilePart>(file_, begin, end);
}

bool FileSink::write(const char* bytes, std::size_t size) { return platform::writeAll(file_, bytes, size); }

ssize_t MemorySource::read(char* into, std::size_t size) {
    std::size_t count = std::min(size, text_.size() - position_);
    if (count > 0) std::memcpy(into, text_.data() + position_, count);
    position_ += count;
    return static_cast<ssize_t>(count);
}

std::unique_ptr<ByteSource> MemorySource::part(std::uint64_t begin, std::uint64_t end) {
    const std::size_t first = std::min(static_cast<std::size_t>(begin), text_.size());
    const std::size_t last = std::min(static_cast<std::size_t>(end), text_.size());
    return std::make_unique<MemorySource>(text_.substr(first, last > first ? last - first : 0));
}

bool MemorySource::rewind() {
    position_ = 0;
    return true;
}

bool MemorySink::write(const char* bytes, std::size_t size) {
    text_.append(bytes, size);
    return true;
}

}  // namespace quelbrin
