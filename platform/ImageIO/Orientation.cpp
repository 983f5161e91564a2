#include <ImageIO/Orientation.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace imageio {
namespace {

// Where source pixel (x, y) lands in the upright image, as dest = X + Y * destWidth with
// X = ax*x + bx*y + cx and Y = ay*x + by*y + cy.
struct Placement {
    ptrdiff_t stepX;  // dest offset, in pixels, per source x
    ptrdiff_t stepY;  // dest offset per source y
    ptrdiff_t origin; // dest offset of source (0, 0)
};

Placement placementFor(int orientation, ptrdiff_t w, ptrdiff_t h) {
    // For 5..8 the upright image is h wide.
    switch (orientation) {
    case 2:
        return {-1, w, w - 1}; // (W-1-x, y)
    case 3:
        return {-1, -w, w * h - 1}; // (W-1-x, H-1-y)
    case 4:
        return {1, -w, (h - 1) * w}; // (x, H-1-y)
    case 5:
        return {h, 1, 0}; // (y, x)
    case 6:
        return {h, -1, h - 1}; // (H-1-y, x)
    case 7:
        return {-h, -1, (w - 1) * h + h - 1}; // (H-1-y, W-1-x)
    case 8:
        return {-h, 1, (w - 1) * h}; // (y, W-1-x)
    default:
        return {1, w, 0};
    }
}

} // namespace

std::optional<PixelBuffer> orientedUpright(const PixelBuffer& source, int orientation) {
    const bool swaps = orientation >= 5 && orientation <= 8;
    const int w = source.width(), h = source.height();
    auto result = PixelBuffer::allocate(swaps ? PixelSize{h, w} : PixelSize{w, h});
    if (!result) return std::nullopt;
    if (orientation < 2 || orientation > 8) {
        std::memcpy(result->data(), source.data(), source.byteCount());
        return result;
    }
    const Placement p = placementFor(orientation, w, h);
    const uint8_t* in = source.data();
    uint8_t* out = result->data();
    // Square tiles keep both the reads and the scattered writes of a quarter turn in cache.
    constexpr int kTile = 64;
    for (int ty = 0; ty < h; ty += kTile) {
        const int yEnd = std::min(h, ty + kTile);
        for (int tx = 0; tx < w; tx += kTile) {
            const int xEnd = std::min(w, tx + kTile);
            for (int y = ty; y < yEnd; ++y) {
                const uint8_t* src = in + (ptrdiff_t(y) * w + tx) * 4;
                ptrdiff_t dst = p.origin + p.stepY * y + p.stepX * tx;
                for (int x = tx; x < xEnd; ++x, src += 4, dst += p.stepX) {
                    std::memcpy(out + dst * 4, src, 4);
                }
            }
        }
    }
    return result;
}

} // namespace imageio
