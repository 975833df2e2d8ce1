/*
 * Collects output in a string until a write would pass `memoryLimit`, then moves it to a scratch
 * file that takes the later writes; copyTo sends out whichever of the two holds the text.
 */
#include "cli/held_output.hpp"

namespace quelbrin {

bool HeldOutput::write(const char* bytes, std::size_t size) {
    // Exactly 4194304 bytes still stay in memory; one more spills first, so the old bytes precede
    // the new ones.
    if (!scratch_.isOpen() && bytes_.size() + size > memoryLimit && !spill()) return false;
    if (scratch_.isOpen()) return platform::writeAll(scratch_.handle(), bytes, size);
    bytes_.append(bytes, size);
    return true;
}

// What memory holds goes to the scratch file, and the rest follows it there.
bool HeldOutput::spill() {
    scratch_ = platform::openScratchFile();
    spillFailed_ = !scratch_.isOpen();
    if (spillFailed_ || !platform::writeAll(scratch_.handle(), bytes_.data(), bytes_.size())) return false;
    std::string().swap(bytes_);
    return true;
}

bool HeldOutput::copyTo(platform::FileHandle file) {
    if (!scratch_.isOpen()) return platform::writeAll(file, bytes_.data(), bytes_.size());
    if (!platform::seekToStart(scratch_.handle())) return false;
    // Emptied by the spill, `bytes_` serves here as the read buffer.
    bytes_.resize(64 * 1024);
    for (;;) {
        const std::int64_t got = platform::read(scratch_.handle(), bytes_.data(), bytes_.size());
        if (got <= 0) return got == 0;
        if (!platform::writeAll(file, bytes_.data(), static_cast<std::size_t>(got))) return false;
    }
}

}  // namespace quelbrin
