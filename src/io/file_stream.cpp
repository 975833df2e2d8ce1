/*
 * Forwards each call to the platform layer with the stored handle, so the read position lives in
 * the open file itself.
 */
#include "io/file_stream.hpp"

namespace quelbrin {

std::int64_t FileSource::read(char* into, std::size_t size) { return platform::read(file_, into, size); }

bool FileSource::rewind() { return platform::seekToStart(file_); }

std::int64_t FileSource::size() { return platform::regularFileSize(file_); }

bool FileSink::write(const char* bytes, std::size_t size) { return platform::writeAll(file_, bytes, size); }

}  // namespace quelbrin
