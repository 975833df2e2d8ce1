/*
 * Hands out the input's own file when it can be read twice, else reads the stream to its end into
 * one growing buffer, which spills to a scratch file once full at memoryLimit. A false from either
 * copying step becomes a null source.
 */
#include "cli/stream_copy.hpp"

#include <algorithm>

namespace quelbrin {

bool StreamCopy::copy(platform::FileHandle stream) {
    std::size_t used = 0;
    bytes_.resize(64 * 1024);
    for (;;) {
        if (used == bytes_.size()) {
            // Full is not yet at the end: an input of exactly 4 MiB spills too, because no read
            // has returned 0 yet.
            if (used == memoryLimit) return spill(stream);
            bytes_.resize(std::min(2 * used, memoryLimit));
        }
        const std::int64_t got = platform::read(stream, bytes_.data() + used, bytes_.size() - used);
        if (got < 0) return false;
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    bytes_.resize(used);
    inMemory_.emplace(bytes_);
    return true;
}

// The first memoryLimit bytes fill `bytes_`; they and the rest of the input
// go to the scratch file, through `bytes_` as the block.
bool StreamCopy::spill(platform::FileHandle stream) {
    scratch_ = platform::openScratchFile();
    noScratchFile_ = !scratch_.isOpen();
    if (noScratchFile_) return false;
    // The first pass writes the full buffer already read, before reading more over it.
    std::int64_t got = static_cast<std::int64_t>(bytes_.size());
    do {
        if (!platform::writeAll(scratch_.handle(), bytes_.data(), static_cast<std::size_t>(got))) return false;
        got = platform::read(stream, bytes_.data(), bytes_.size());
    } while (got > 0);
    if (got < 0 || !platform::seekToStart(scratch_.handle())) return false;
    // Swapping with an empty string gives the 4 MiB back, which clear() need not do.
    std::string().swap(bytes_);
    inScratch_.emplace(scratch_.handle());
    return true;
}

ByteSource* StreamCopy::readTwice(const platform::Input& input) {
    if (input.readableTwice) return &inPlace_.emplace(input.file.handle());
    if (!copy(input.file.handle())) return nullptr;
    if (inScratch_) return &*inScratch_;
    return &*inMemory_;
}

}  // namespace quelbrin
