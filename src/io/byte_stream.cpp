#include "io/byte_stream.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace quelbrin {

ssize_t FileSource::read(char* into, std::size_t size) {
    for (;;) {
        ssize_t got = ::read(fd_, into, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool FileSource::rewind() { return ::lseek(fd_, 0, SEEK_SET) == 0; }

std::int64_t FileSource::size() {
    struct stat file {};
    if (::fstat(fd_, &file) != 0 || !S_ISREG(file.st_mode)) return -1;
    return static_cast<std::int64_t>(file.st_size);
}

namespace {

// Bytes `begin` to `end` of a file, read at their positions.
class FilePart final : public ByteSource {
public:
    FilePart(int fd, std::uint64_t begin, std::uint64_t end) : fd_(fd), begin_(begin), at_(begin), end_(end) {}
    ssize_t read(char* into, std::size_t size) override {
        if (size > end_ - at_) size = static_cast<std::size_t>(end_ - at_);
        if (size == 0) return 0;
        for (;;) {
            const ssize_t got = ::pread(fd_, into, size, static_cast<off_t>(at_));
            if (got < 0 && errno == EINTR) continue;
            if (got > 0) at_ += static_cast<std::uint64_t>(got);
            return got;
        }
    }
    bool rewind() override {
        at_ = begin_;
        return true;
    }

private:
    int fd_;
    std::uint64_t begin_;
    std::uint64_t at_;
    std::uint64_t end_;
};

}  // namespace

std::unique_ptr<ByteSource> FileSource::part(std::uint64_t begin, std::uint64_t end) {
    return std::make_unique<FilePart>(fd_, begin, end);
}

bool FileSink::start() { return start_ == Start::asItIs || ::ftruncate(fd_, 0) == 0; }

bool FileSink::write(const char* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t put = ::write(fd_, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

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
