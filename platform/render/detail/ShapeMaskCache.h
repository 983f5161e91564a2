// ShapeMaskCache: rounded rectangles rasterised once as A8 coverage masks, for the shapes a
// screen repeats (icons, cards, buttons): filling or clipping through a ready mask is a plain
// composite, where rasterising the anti-aliased outline again costs several times more.
//
// Masks are made only where the shape lands on the pixel grid unturned (an axis-aligned
// transform); the shape's position within its first pixel is part of the key, quantised to
// 1/64 pixel, so a mask is exact wherever it is reused. Bounded by a budget of mask bytes, least
// recently used dropped first. Thread-safe (one mutex; masks are made, and dropped ones freed,
// outside it); the surfaces handed out are only read. Two threads missing the same shape at once
// may both make its mask; one is kept.
//
// Each mask knows its core: rectangles of full coverage inside it (the largest centred one, and
// the bands through it out to the edges), found once when it is made. Painting through the mask
// (composite) paints the core without the mask, a plain copy or fill, and only the ring around it
// through the mask: the same pixels, since full coverage leaves the source as it is, at a
// fraction of the cost for the large shapes of a screen (icons, a dock).
#pragma once

#include <render/detail/CairoHandles.h>
#include <render/detail/CornerPath.h>
#include <render/detail/DeviceRect.h>

#include <CoreGraphics/CGGeometry.h>
#include <cache/LruCache.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace render::detail {

class ShapeMaskCache {
public:
    static constexpr size_t kDefaultBudgetBytes = 8 * 1024 * 1024;

    explicit ShapeMaskCache(size_t budgetBytes);
    ShapeMaskCache(const ShapeMaskCache&) = delete;
    ShapeMaskCache& operator=(const ShapeMaskCache&) = delete;

    static ShapeMaskCache& shared();

    // A mask's pixels of full coverage as disjoint rectangles (the core), and the rest of its
    // rectangle (the ring), in the mask's own pixels.
    struct Split {
        std::vector<DeviceRect> core, ring;
        DeviceRect coreBounds;
    };

    struct Mask {
        SurfaceHandle surface;              // A8, its own reference
        double x = 0, y = 0;                // device pixel of its top-left corner
        std::shared_ptr<const Split> split; // none for a small mask
        // The device box of the core (empty without one).
        DeviceRect core() const;
    };

    // The mask of `rect` with corners of `radius` and `curve` (user space of `cr`), placed on
    // the device; nullopt when the current transform is not axis-aligned, the shape is empty or
    // larger than a quarter of the budget, or Cairo fails.
    std::optional<Mask> find(cairo_t* cr, CGRect rect, double radius, CornerCurve curve);

    // Paints the source set on `cr` (whose matrix must be the identity) through `mask`, as
    // cairo_mask_surface at the mask's place would with the operator set. `opaqueCore` says
    // that the source is opaque over all of the core (Mask::core()): the core is then copied
    // (SOURCE), which gives what OVER would.
    static void composite(cairo_t* cr, const Mask& mask, bool opaqueCore);

    size_t entryCount() const;
    void removeAll();

private:
    struct Key {
        long width, height, radius, scaleX, scaleY, fractionX, fractionY;
        CornerCurve curve;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    struct Stored {
        SurfaceHandle surface;
        std::shared_ptr<const Split> split;
    };

    static Mask placed(const Stored& stored, double x, double y);

    cache::LruCache<Key, std::shared_ptr<const Stored>, KeyHash> _cache;
};

} // namespace render::detail
