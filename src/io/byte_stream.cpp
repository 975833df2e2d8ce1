#include "io/byte_stream.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quelbrin {

ssize_t FileSource::read(char* into, std::size_t size) {
    for (;;) {
        ssize_t got = ::read(fd_, into, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool FileSource::rewind() { return ::lseek(fd_, 0, SEEK_SET) == 0; }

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

bool MemorySource::rewind() {
    position_ = 0;
    return true;
}

bool MemorySink::write(const char* bytes, std::size_t size) {
    text_.append(bytes, size);
    return true;
}

}  // namespace quelbrin
