/*
 * Serves reads from a string view and gathers writes in a string, so neither end can fail.
 */
#include "io/byte_stream.hpp"

#include <algorithm>
#include <cstring>

namespace quelbrin {

std::int64_t MemorySource::read(char* into, std::size_t size) {
    // At the end this is 0, which callers take as end of input.
    std::size_t count = std::min(size, text_.size() - position_);
    if (count > 0) std::memcpy(into, text_.data() + position_, count);
    position_ += count;
    return static_cast<std::int64_t>(count);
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
