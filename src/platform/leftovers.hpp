#pragma once
// The storage of what an interrupt removes, the same on every system but for
// how a path is spelled and how its flag is read: one slot by Leftover.

#include <cstddef>

#include "platform/platform.hpp"

namespace quelbrin::platform {

template <typename Path, typename Flag>
struct LeftoverSlot {
    Path path{};
    Flag exists{false};
};

// Removes each registered leftover with `removeFile` or `removeFolder`. A
// flag is cleared only once its leftover is gone, so that an interrupt in
// between removes it again (and finds nothing), never none; after a rename
// nothing is left under the name either. Safe in a signal handler when the
// two calls and the flag are.
template <typename Slot, std::size_t count, typename RemoveFile, typename RemoveFolder>
void removeRegistered(Slot (&slots)[count], RemoveFile removeFile, RemoveFolder removeFolder) {
    for (std::size_t kind = 0; kind < count; ++kind) {
        Slot& slot = slots[kind];
        if (!slot.exists) continue;
        if (static_cast<Leftover>(kind) == Leftover::buildFolder) {
            removeFolder(slot.path);
        } else {
            removeFile(slot.path);
        }
        slot.exists = false;
    }
}

}  // namespace quelbrin::platform
