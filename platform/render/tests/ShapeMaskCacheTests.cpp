/*
 * Draws the same shape twice onto identical noise, once through the whole mask and once through
 * ShapeMaskCache::composite, and requires the two buffers to match byte for byte. The noise helper
 * fills plain vectors and surfaceOf wraps them for Cairo without copying, so drawing lands in the
 * vectors that are compared. Each shape and source pair gets its own cache, which both passes
 * share.
 */
#include <render/detail/CairoHandles.h>
#include <render/detail/ShapeMaskCache.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace render::detail {
namespace {

// A buffer of noise, so that any pixel composited differently shows.
std::vector<uint32_t> noise(int width, int height, uint32_t seed, bool opaque) {
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (uint32_t& p : pixels) {
        // Unsigned arithmetic wraps, so a given seed yields the same pixels on each run.
        seed = seed * 1664525u + 1013904223u;
        // The OR keeps translucent alpha at 32 or more; at 32, a channel byte of 255 becomes 255 *
        // 32 / 255 = 32, no more than alpha.
        const uint32_t a = opaque ? 0xFF : (seed >> 24) | 0x20;
        // Premultiplied: no channel above alpha.
        const auto c = [&](int shift) { return ((seed >> shift) & 0xFF) * a / 255; };
        p = a << 24 | c(3) << 16 | c(9) << 8 | c(15);
    }
    return pixels;
}

// The surface borrows the vector's storage, so the vector must outlive it and must not reallocate.
SurfaceHandle surfaceOf(std::vector<uint32_t>& pixels, int width, int height) {
    return SurfaceHandle(
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                            CAIRO_FORMAT_ARGB32, width, height, width * 4));
}

// Painting through a mask in two parts (its core plainly, the ring through the mask) gives
// exactly what one composite through the whole mask gives, for shapes large enough to be split
// and small ones, on and off the pixel grid, with opaque and translucent sources.
TEST(ShapeMaskCache, ACompositeThroughTheCoreAndRingEqualsOneThroughTheWholeMask) {
    constexpr int kSize = 400;
    struct Shape {
        std::string name;
        CGRect rect;
        double radius;
        CornerCurve curve;
        double scale;
        bool split; // large enough to be painted in parts
    };
    // Scaled rectangles must stay inside the 400 pixel target: the icon's bottom edge is (70 + 60)
    // * 3 = 390.
    const std::vector<Shape> shapes = {
        {"icon, continuous, 3x", {{27, 70}, {60, 60}}, 13.5, CornerCurve::Continuous, 3, true},
        {"dock, continuous, 3x", {{12, 38}, {110, 60}}, 32, CornerCurve::Continuous, 3, true},
        {"card off the grid", {{10.3, 7.7}, {150.2, 90.9}}, 12, CornerCurve::Circular, 2, true},
        {"circle", {{20, 20}, {120, 120}}, 60, CornerCurve::Circular, 2, true},
        {"small button", {{5, 5}, {20, 12}}, 4, CornerCurve::Circular, 2, false},
    };
    struct Source {
        std::string name;
        bool image, opaque;
    };
    const std::vector<Source> sources = {
        {"opaque image", true, true},
        {"translucent image", true, false},
        {"translucent colour", false, false},
    };
    for (const Shape& shape : shapes) {
        for (const Source& source : sources) {
            SCOPED_TRACE(shape.name + ", " + source.name);
            ShapeMaskCache cache(ShapeMaskCache::kDefaultBudgetBytes);
            std::vector<uint32_t> texture = noise(kSize, kSize, 7, source.opaque);
            SurfaceHandle textureSurface = surfaceOf(texture, kSize, kSize);
            std::vector<std::vector<uint32_t>> results;
            for (bool split : {false, true}) {
                // Reusing seed 11 gives both passes the same backdrop, so a difference can only
                // come from compositing.
                std::vector<uint32_t> target = noise(kSize, kSize, 11, true);
                SurfaceHandle targetSurface = surfaceOf(target, kSize, kSize);
                ContextHandle cr(cairo_create(targetSurface.get()));
                cairo_scale(cr.get(), shape.scale, shape.scale);
                std::optional<ShapeMaskCache::Mask> mask =
                    cache.find(cr.get(), shape.rect, shape.radius, shape.curve);
                ASSERT_TRUE(mask.has_value());
                EXPECT_EQ(mask->split != nullptr, shape.split);
                // The mask is looked up under the shape's scale but painted in device pixels, so
                // the scale must be gone before the source and mask offsets are used.
                cairo_identity_matrix(cr.get());
                if (source.image)
                    cairo_set_source_surface(cr.get(), textureSurface.get(), 3, 2);
                else
                    cairo_set_source_rgba(cr.get(), 1, 1, 1, 0.3);
                if (split)
                    ShapeMaskCache::composite(cr.get(), *mask, source.opaque);
                else
                    cairo_mask_surface(cr.get(), mask->surface.get(), mask->x, mask->y);
                cr.reset();
                // Finishing the surface completes pending drawing into the vector before it is
                // copied.
                cairo_surface_finish(targetSurface.get());
                results.push_back(target);
            }
            EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * 4), 0);
        }
    }
}

} // namespace
} // namespace render::detail
