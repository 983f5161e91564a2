#include <render/detail/ShapeMaskCache.h>

#include <render/detail/DeviceGeometry.h>

#include <cmath>

namespace render::detail {

namespace {

constexpr double kSteps = 64;

long quantised(double value) {
    return std::lround(value * kSteps);
}

} // namespace

ShapeMaskCache::ShapeMaskCache(size_t budgetBytes) : _budgetBytes(budgetBytes) {}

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
    if (w * h > double(_budgetBytes) / 4) return std::nullopt;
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

    std::lock_guard guard(_mutex);
    for (auto it = _lru.begin(); it != _lru.end(); ++it) {
        if (!(it->key == key)) continue;
        _lru.splice(_lru.begin(), _lru, it);
        return Mask{SurfaceHandle(cairo_surface_reference(it->surface.get())), x, y};
    }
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
    const size_t bytes = size_t(cairo_image_surface_get_stride(surface.get())) * size_t(mh);
    while (!_lru.empty() && _usedBytes + bytes > _budgetBytes) {
        _usedBytes -= _lru.back().bytes;
        _lru.pop_back();
    }
    _lru.push_front({key, SurfaceHandle(cairo_surface_reference(surface.get())), bytes});
    _usedBytes += bytes;
    return Mask{std::move(surface), x, y};
}

size_t ShapeMaskCache::entryCount() const {
    std::lock_guard guard(_mutex);
    return _lru.size();
}

void ShapeMaskCache::removeAll() {
    std::lock_guard guard(_mutex);
    _lru.clear();
    _usedBytes = 0;
}

} // namespace render::detail
