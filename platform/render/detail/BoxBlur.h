// BoxBlur: a Gaussian blur of an 8-bit alpha mask or of 32-bit pixels, approximated by three box
// blurs in each direction (the sizes chosen so their combined variance is sigma squared). Linear
// time in the number of pixels whatever the sigma. Pixels outside the image count as 0, so an
// image needs a margin of about 3 sigma for its blur not to be cut off or darkened at the edges.
// Any thread; works in place.
#pragma once

#include <array>
#include <cstdint>

namespace render::detail {

class BoxBlur {
public:
    // The widths (odd, in pixels) of the three boxes that stand for a Gaussian of `sigma`
    // pixels. All 1 for a sigma too small to blur (below 0.5, or not finite).
    static std::array<int, 3> boxWidths(double sigma);

    // Blurs the A8 mask of `width` x `height` pixels at `data` (rows `stride` bytes apart).
    static void blurAlpha(uint8_t* data, int width, int height, int stride, double sigma);
    // Blurs the four 8-bit channels of each 32-bit pixel alike (premultiplied pixels stay
    // premultiplied, since every channel gets the same weights).
    static void blurPixels(uint8_t* data, int width, int height, int stride, double sigma);
};

} // namespace render::detail
