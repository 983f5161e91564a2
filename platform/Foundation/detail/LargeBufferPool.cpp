/*
 * Hands out large byte buffers as shared pointers whose deleter, giveBack(), puts the memory on a
 * process-wide idle list instead of freeing it, as long as the budget allows. acquire() takes a
 * fitting buffer off that list or allocates a new one, and both kinds carry their capacity in the
 * deleter, so a buffer can go round many times. One mutex guards the list and its byte total,
 * which must change together.
 */
#include <Foundation/detail/LargeBufferPool.h>

#include <mutex>
#include <vector>

namespace foundation::detail {

namespace {

// Capacities are rounded up, so files of nearly the same size share buffers.
constexpr size_t kGranule = size_t{256} << 10;

struct Idle {
    uint8_t* bytes;
    size_t capacity;
};

struct Pool {
    std::mutex lock;
    std::vector<Idle> idle; // guarded by lock
    size_t idleBytes = 0;   // guarded by lock
};

Pool& pool() {
    static auto* p = new Pool; // never destroyed: buffers may be freed during exit
    return *p;
}

// `capacity` must be the allocated size, not the requested one, since acquire() judges later fits
// by it. The delete runs after the lock is let go.
void giveBack(uint8_t* bytes, size_t capacity) {
    Pool& p = pool();
    {
        std::lock_guard guard(p.lock);
        if (p.idleBytes + capacity <= LargeBufferPool::kIdleBudget) {
            p.idle.push_back({bytes, capacity});
            p.idleBytes += capacity;
            return;
        }
    }
    delete[] bytes;
}

} // namespace

std::shared_ptr<uint8_t[]> LargeBufferPool::acquire(size_t size) {
    if (size < kMinSize) return std::make_shared_for_overwrite<uint8_t[]>(size);
    Pool& p = pool();
    {
        std::lock_guard guard(p.lock);
        auto best = p.idle.end();
        // Picks the tightest fit: a 4 MiB buffer serves requests from 2 to 4 MiB.
        for (auto it = p.idle.begin(); it != p.idle.end(); ++it)
            if (it->capacity >= size && it->capacity / 2 <= size &&
                (best == p.idle.end() || it->capacity < best->capacity))
                best = it;
        if (best != p.idle.end()) {
            const Idle found = *best;
            p.idle.erase(best);
            p.idleBytes -= found.capacity;
            return std::shared_ptr<uint8_t[]>(
                found.bytes, [capacity = found.capacity](uint8_t* b) { giveBack(b, capacity); });
        }
    }
    // A request of 1 MiB and one byte gets five granules, 1280 KiB.
    const size_t capacity = (size + kGranule - 1) / kGranule * kGranule;
    return std::shared_ptr<uint8_t[]>(new uint8_t[capacity],
                                      [capacity](uint8_t* b) { giveBack(b, capacity); });
}

size_t LargeBufferPool::idleBytes() {
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    return p.idleBytes;
}

} // namespace foundation::detail
