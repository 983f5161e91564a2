#include <render/detail/ShapeMaskCache.h>

#include <render/detail/DeviceGeometry.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace render::detail {

namespace {

constexpr double kSteps = 64;

long quantised(double value) {
    return std::lround(value * kSteps);
}

// Below this many pixels a mask is composited whole: five small composites cost more than one.
constexpr long kSmallestSplitMask = 48 * 48;

// The largest rectangle of full coverage in an A8 mask whose left and right edges lie equally
// far from the mask's: a rounded rectangle's fully covered pixels form a convex region, so
// for each such pair of columns the rows covered in both bound a rectangle of full coverage.
// The rectangle found is checked whole; empty when there is none, or for a small mask.
DeviceRect fullCoverageCore(const uint8_t* data, int stride, int width, int height) {
    if (long(width) * height < kSmallestSplitMask) return {};
    const auto at = [&](int x, int y) { return data[size_t(y) * size_t(stride) + size_t(x)]; };
    // Per column, the first and last fully covered rows (first > last when none).
    std::vector<int> first(size_t(width), height), last(size_t(width), -1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (at(x, y) == 0xFF) {
                first[size_t(x)] = std::min(first[size_t(x)], y);
                last[size_t(x)] = y;
            }
    long bestArea = 0;
    int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    for (int left = 0; left < width - 1 - left; ++left) {
        const int right = width - 1 - left;
        const int top = std::max(first[size_t(left)], first[size_t(right)]);
        const int bottom = std::min(last[size_t(left)], last[size_t(right)]);
        const long area = long(right - left + 1) * (bottom - top + 1);
        if (bottom >= top && area > bestArea) {
            bestArea = area;
            bx0 = left, by0 = top, bx1 = right + 1, by1 = bottom + 1;
        }
    }
    if (bestArea == 0) return {};
    for (int y = by0; y < by1; ++y)
        for (int x = bx0; x < bx1; ++x)
            if (at(x, y) != 0xFF) return {};
    return {double(bx0), double(by0), double(bx1), double(by1)};
}

// Paints the source of `cr` through `mask` inside `box` (device pixels) only.
void maskInside(cairo_t* cr, const ShapeMaskCache::Mask& mask, const DeviceRect& box) {
    if (box.isEmpty()) return;
    cairo_save(cr);
    cairo_rectangle(cr, box.x0, box.y0, box.width(), box.height());
    cairo_clip(cr);
    cairo_mask_surface(cr, mask.surface.get(), mask.x, mask.y);
    cairo_restore(cr);
}

} // namespace

ShapeMaskCache::ShapeMaskCache(size_t budgetBytes) : _cache(budgetBytes) {}

size_t ShapeMaskCache::KeyHash::operator()(const Key& key) const {
    uint64_t h = uint64_t(key.curve);
    for (long part : {key.width, key.height, key.radius, key.scaleX, key.scaleY, key.fractionX,
                      key.fractionY})
        h = (h ^ uint64_t(part)) * 0x100000001B3ull;
    return size_t(h ^ (h >> 29));
}

ShapeMaskCache::Mask ShapeMaskCache::placed(const Stored& stored, double x, double y) {
    return Mask{SurfaceHandle(cairo_surface_reference(stored.surface.get())), x, y,
                stored.core.isEmpty() ? DeviceRect{} : stored.core.shifted(x, y)};
}

ShapeMaskCache& ShapeMaskCache::shared() {
    static ShapeMaskCache* cache = new ShapeMaskCache(kDefaultBudgetBytes);
    return *cache;
}

std::optional<ShapeMaskCache::Mask> ShapeMaskCache::find(cairo_t* cr, CGRect rect, double radius,
                                                         CornerCurve curve) {
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    if (!DeviceGeometry::isAxisAligned(ctm)) return std::nullopt;
    rect = CGRectStandardize(rect);
    const double w = rect.size.width * ctm.xx, h = rect.size.height * ctm.yy;
    if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
    if (w * h > double(_cache.budgetBytes()) / 4) return std::nullopt;
    const double dx = ctm.xx * rect.origin.x + ctm.x0, dy = ctm.yy * rect.origin.y + ctm.y0;
    // Where the shape starts within its first pixel, to the key's precision.
    double x = std::floor(dx), y = std::floor(dy);
    long fx = quantised(dx - x), fy = quantised(dy - y);
    if (fx == long(kSteps)) x += 1, fx = 0;
    if (fy == long(kSteps)) y += 1, fy = 0;
    const Key key{quantised(rect.size.width),
                  quantised(rect.size.height),
                  quantised(CornerPath::clampedRadius(rect, radius)),
                  quantised(ctm.xx),
                  quantised(ctm.yy),
                  fx,
                  fy,
                  curve};

    if (std::optional<std::shared_ptr<const Stored>> hit = _cache.find(key))
        return placed(**hit, x, y);
    const int mw = int(std::ceil(fx / kSteps + w)), mh = int(std::ceil(fy / kSteps + h));
    SurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    {
        ContextHandle mc(cairo_create(surface.get()));
        cairo_translate(mc.get(), fx / kSteps, fy / kSteps);
        cairo_scale(mc.get(), ctm.xx, ctm.yy);
        CornerPath::add(mc.get(), {{0, 0}, rect.size}, radius, curve);
        cairo_fill(mc.get());
        if (cairo_status(mc.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    }
    cairo_surface_flush(surface.get());
    const DeviceRect core =
        fullCoverageCore(cairo_image_surface_get_data(surface.get()),
                         cairo_image_surface_get_stride(surface.get()), mw, mh);
    const size_t bytes = size_t(cairo_image_surface_get_stride(surface.get())) * size_t(mh);
    const auto kept = _cache.insert(
        key, std::make_shared<const Stored>(Stored{std::move(surface), core}), bytes);
    return placed(*kept, x, y);
}

void ShapeMaskCache::composite(cairo_t* cr, const Mask& mask, bool opaqueCore) {
    if (mask.core.isEmpty()) {
        cairo_mask_surface(cr, mask.surface.get(), mask.x, mask.y);
        return;
    }
    const DeviceRect whole{mask.x, mask.y,
                           mask.x + cairo_image_surface_get_width(mask.surface.get()),
                           mask.y + cairo_image_surface_get_height(mask.surface.get())};
    const DeviceRect& c = mask.core;
    cairo_save(cr);
    if (opaqueCore) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, c.x0, c.y0, c.width(), c.height());
    cairo_fill(cr);
    cairo_restore(cr);
    // The ring: above and below the core across the whole mask, then its sides.
    maskInside(cr, mask, {whole.x0, whole.y0, whole.x1, c.y0});
    maskInside(cr, mask, {whole.x0, c.y1, whole.x1, whole.y1});
    maskInside(cr, mask, {whole.x0, c.y0, c.x0, c.y1});
    maskInside(cr, mask, {c.x1, c.y0, whole.x1, c.y1});
}

size_t ShapeMaskCache::entryCount() const {
    return _cache.entryCount();
}

void ShapeMaskCache::removeAll() {
    _cache.removeAll();
}

} // namespace render::detail
