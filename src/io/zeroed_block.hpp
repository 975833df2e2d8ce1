#pragma once
// Large zero-filled blocks that cost no memory where they are never written:
// calloc, unlike new with a zeroing initializer, hands out a large block as
// zero pages that the system maps only once they are written to, so a block
// sized for the most it may hold costs what it holds.

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace quelbrin {

struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};

template <typename T>
using ZeroedBlock = std::unique_ptr<T[], FreeBlock>;

// Fails as new does: the new handler, if there is one, is called until the
// block can be had (or it ends the run), and without one std::bad_alloc is
// thrown.
template <typename T>
ZeroedBlock<T> zeroedBlock(std::size_t count) {
    for (;;) {
        if (void* block = std::calloc(count, sizeof(T))) return ZeroedBlock<T>(static_cast<T*>(block));
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

}  // namespace quelbrin
