#pragma once

#include <cstddef>

namespace imageio::test {

// Watches array allocations (operator new[], which PixelBuffer uses for pixels) in this test
// process, so a test can show that an oversized image was refused before any pixel memory was
// asked for. The replacement operators forward to malloc and free.
class AllocationProbe {
public:
    static void reset();
    // The largest operator new[] request since reset().
    static size_t largestArrayRequest();
};

} // namespace imageio::test
