#pragma once

#include <cstdint>

namespace imageio {

// Largest image, in pixels, that this library reads, decodes or allocates at all. Room for
// 48-megapixel photos while a decoded image (4 bytes a pixel) stays below 256 MiB; checked
// before any pixel memory is allocated, so a header claiming a huge size costs nothing.
inline constexpr uint64_t kMaxPixelCount = 64'000'000;

// A size in pixels. Value type; any thread.
struct PixelSize {
    int width = 0;
    int height = 0;

    // True when both sides are positive.
    constexpr bool isPositive() const { return width > 0 && height > 0; }
    // True when positive and within kMaxPixelCount; such a size also fits int stride arithmetic.
    constexpr bool isWithinBudget() const {
        return isPositive() && uint64_t(width) * uint64_t(height) <= kMaxPixelCount;
    }

    friend constexpr bool operator==(const PixelSize&, const PixelSize&) = default;
};

} // namespace imageio
