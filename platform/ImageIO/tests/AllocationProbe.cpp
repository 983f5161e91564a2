/*
 * Replaces the array forms of operator new and delete for the whole program and keeps the largest
 * size requested in an atomic.
 */
#include "AllocationProbe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace imageio::test {
namespace {

std::atomic<size_t> g_largest{0};

void record(size_t size) {
    size_t seen = g_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this size is stored or another thread
    // has stored one at least as large.
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
}

} // namespace

void AllocationProbe::reset() {
    g_largest.store(0);
}

size_t AllocationProbe::largestArrayRequest() {
    return g_largest.load();
}

} // namespace imageio::test

void* operator new[](size_t size) {
    imageio::test::record(size);
    // malloc(0) may return null, which would look like exhausted memory.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    imageio::test::record(size);
    return std::malloc(size ? size : 1);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
