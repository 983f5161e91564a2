// LargeBufferPool: keeps the buffers of large files for reuse once their last owner lets go.
//
// glibc hands a freed block of megabytes back to the kernel, so reading the next photograph into
// fresh memory takes a page fault for every 4 KiB, which costs more than the read itself: ten
// wallpapers read again each time the home screen appears would spend most of their time
// faulting. A freed buffer of at least kMinSize bytes is kept instead, up to kIdleBudget bytes in
// all, and handed out again for a request it fits without wasting more than half of it.
// Internal to Foundation; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace foundation::detail {

class LargeBufferPool {
public:
    LargeBufferPool() = delete;

    static constexpr size_t kMinSize = size_t{1} << 20;
    static constexpr size_t kIdleBudget = size_t{48} << 20;

    // `size` bytes, not initialised. Smaller requests come straight from the allocator; larger
    // ones reuse an idle buffer when one fits. Freed through the pool. nullptr never: allocation
    // failure throws std::bad_alloc, as new does.
    static std::shared_ptr<uint8_t[]> acquire(size_t size);

    // What the pool holds idle now, in bytes (for tests).
    static size_t idleBytes();
};

} // namespace foundation::detail
