// The dispatch cache's layout, shared by the runtime and the inline fast path of objc_msgSend.
// Not for use outside the runtime.
#pragma once

#include <objc/runtime.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace objc::detail {

struct CacheEntry {
    SEL sel;
    IMP imp;
    const char* types;
};

// An immutable open-addressing table, replaced whole on every miss. Readers never lock; tables
// that readers may still hold are retired, never freed.
struct Cache {
    uint64_t epoch;
    uint32_t mask;
    uint32_t count;
    std::unique_ptr<CacheEntry[]> entries;
};

// The head of every class: where dispatch finds its cache.
struct ClassHead {
    std::atomic<const Cache*> cache{nullptr};
};

// Bumped by every method change; a cache of another epoch is stale.
extern std::atomic<uint64_t> gCacheEpoch;

inline uint32_t cacheSlot(SEL sel, uint32_t mask) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sel) >> 4) & mask;
}

// The cached entry for `sel`, or nullptr on a miss.
inline const CacheEntry* cachedEntry(Class cls, SEL sel) {
    const Cache* c = reinterpret_cast<const ClassHead*>(cls)->cache.load(std::memory_order_acquire);
    if (!c || c->epoch != gCacheEpoch.load(std::memory_order_acquire)) return nullptr;
    for (uint32_t i = cacheSlot(sel, c->mask);; i = (i + 1) & c->mask) {
        const CacheEntry& e = c->entries[i];
        if (e.sel == sel) return &e;
        if (!e.sel) return nullptr;
    }
}

} // namespace objc::detail
