#pragma once
// A translation bound for standard output, held until the run is done, so
// that a failed run writes nothing there: in memory up to a few megabytes,
// beyond that in a scratch file that no folder lists.

#include <string>

#include "io/byte_stream.hpp"
#include "platform/platform.hpp"

namespace quelbrin {

class HeldOutput final : public ByteSink {
public:
    static constexpr std::size_t memoryLimit = 4 * 1024 * 1024;

    bool write(const char* bytes, std::size_t size) override;
    // Writes everything held to `file`; false when a write fails.
    bool copyTo(platform::FileHandle file);
    // Whether a write failed because no scratch file could be made.
    bool spillFailed() const { return spillFailed_; }

private:
    bool spill();

    std::string bytes_;
    platform::File scratch_;
    bool spillFailed_ = false;
};

}  // namespace quelbrin
