#pragma once
// An input that can be read only once (a pipe, a terminal, standard input),
// read to its end so that the translation can read it twice: in memory up
// to a few megabytes, beyond that in a scratch file that no folder lists.
// Translated from the copy, it gives what the same bytes in a file give.

#include <optional>
#include <string>

#include "io/file_stream.hpp"
#include "messages.hpp"
#include "platform/platform.hpp"

namespace quelbrin {

class StreamCopy {
public:
    static constexpr std::size_t memoryLimit = 4 * 1024 * 1024;

    // `input` as a source that can be read twice, for as long as this
    // lives: the file itself when it can be, else a copy made now; none
    // when reading the input or storing its copy failed.
    ByteSource* readTwice(const platform::Input& input);
    // Why readTwice() gave none: the input could not be read, or no
    // scratch file could be made for its copy.
    Message failure() const { return noScratchFile_ ? Message::noScratchForInput : Message::readError; }

private:
    bool copy(platform::FileHandle stream);
    bool spill(platform::FileHandle stream);

    std::string bytes_;
    platform::File scratch_;
    std::optional<MemorySource> inMemory_;
    std::optional<FileSource> inScratch_;
    std::optional<FileSource> inPlace_;
    bool noScratchFile_ = false;
};

}  // namespace quelbrin
