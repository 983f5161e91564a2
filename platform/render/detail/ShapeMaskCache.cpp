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

// Below this many pixels a mask is composited whole: two composites of several boxes each cost
// more than one.
constexpr long kSmallestSplitMask = 48 * 48;

// Per line (a column, or a row) of a mask, the first and last fully covered pixel along it
// (first > last when none).
struct Runs {
    std::vector<int> first, last;
};

// Beyond the core's lines [lo, hi) on one side, the band of full coverage against the core that
// reaches furthest out (as area): lines t.. up to lo (before) or hi up to ..t, over the lines
// across them covered from t on, which a convex shape makes one run. In (along, across)
// coordinates: {across0, along0, across1, along1}; empty when there is none.
DeviceRect bestBand(const Runs& runs, int lines, int lo, int hi, bool before) {
    long area = 0;
    DeviceRect band;
    const int across = int(runs.first.size());
    for (int t = before ? 0 : hi + 1; before ? t < lo : t <= lines; ++t) {
        int a = across, b = 0;
        for (int i = 0; i < across; ++i)
            if (before ? runs.first[size_t(i)] <= t && runs.last[size_t(i)] >= lo - 1
                       : runs.last[size_t(i)] >= t - 1 && runs.first[size_t(i)] <= hi)
                a = std::min(a, i), b = std::max(b, i + 1);
        const long size = long(b - a) * (before ? lo - t : t - hi);
        if (b > a && size > area) {
            area = size;
            band = before ? DeviceRect{double(a), double(t), double(b), double(lo)}
                          : DeviceRect{double(a), double(hi), double(b), double(t)};
        }
    }
    return band;
}

// Rectangles of full coverage in an A8 mask, together most of it: a rounded rectangle's fully
// covered pixels form a convex region, so for each pair of columns equally far from the mask's
// sides the rows covered in both bound a rectangle of full coverage; the largest such one (the
// core), and the widest bands against it above, below and beside it (bestBand). Each is checked
// whole; none for a small mask.
std::vector<DeviceRect> fullCoverage(const uint8_t* data, int stride, int width, int height) {
    if (long(width) * height < kSmallestSplitMask) return {};
    const auto at = [&](int x, int y) { return data[size_t(y) * size_t(stride) + size_t(x)]; };
    Runs columns{std::vector<int>(size_t(width), height), std::vector<int>(size_t(width), -1)};
    Runs rows{std::vector<int>(size_t(height), width), std::vector<int>(size_t(height), -1)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (at(x, y) == 0xFF) {
                columns.first[size_t(x)] = std::min(columns.first[size_t(x)], y);
                columns.last[size_t(x)] = y;
                rows.first[size_t(y)] = std::min(rows.first[size_t(y)], x);
                rows.last[size_t(y)] = x;
            }
    long bestArea = 0;
    int cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    for (int left = 0; left < width - 1 - left; ++left) {
        const int right = width - 1 - left;
        const int top = std::max(columns.first[size_t(left)], columns.first[size_t(right)]);
        const int bottom = std::min(columns.last[size_t(left)], columns.last[size_t(right)]);
        const long area = long(right - left + 1) * (bottom - top + 1);
        if (bottom >= top && area > bestArea) {
            bestArea = area;
            cx0 = left, cy0 = top, cx1 = right + 1, cy1 = bottom + 1;
        }
    }
    if (bestArea == 0) return {};
    const auto full = [&](const DeviceRect& r) {
        for (int y = int(r.y0); y < int(r.y1); ++y)
            for (int x = int(r.x0); x < int(r.x1); ++x)
                if (at(x, y) != 0xFF) return false;
        return true;
    };
    const DeviceRect core{double(cx0), double(cy0), double(cx1), double(cy1)};
    if (!full(core)) return {};
    std::vector<DeviceRect> boxes{core};
    for (bool before : {true, false}) {
        // Above and below: along the columns; beside: along the rows, coordinates swapped back.
        const DeviceRect vertical = bestBand(columns, height, cy0, cy1, before);
        const DeviceRect b = bestBand(rows, width, cx0, cx1, before);
        const DeviceRect horizontal{b.y0, b.x0, b.y1, b.x1};
        for (const DeviceRect& band : {vertical, horizontal})
            if (!band.isEmpty() && full(band)) boxes.push_back(band);
    }
    return boxes;
}

// The region of `boxes` (mask pixels) as disjoint rectangles, and what is left of the mask's
// rectangle around it; nothing when Cairo fails.
std::shared_ptr<const ShapeMaskCache::Split> splitOf(const std::vector<DeviceRect>& boxes,
                                                     int width, int height) {
    if (boxes.empty()) return nullptr;
    cairo_region_t* core = cairo_region_create();
    for (const DeviceRect& b : boxes) {
        const cairo_rectangle_int_t r{int(b.x0), int(b.y0), int(b.width()), int(b.height())};
        cairo_region_union_rectangle(core, &r);
    }
    const cairo_rectangle_int_t whole{0, 0, width, height};
    cairo_region_t* ring = cairo_region_create_rectangle(&whole);
    cairo_region_subtract(ring, core);
    auto split = std::make_shared<ShapeMaskCache::Split>();
    const auto collect = [](cairo_region_t* region, std::vector<DeviceRect>& out) {
        for (int i = 0; i < cairo_region_num_rectangles(region); ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(region, i, &r);
            out.push_back(
                {double(r.x), double(r.y), double(r.x + r.width), double(r.y + r.height)});
        }
    };
    const bool ok = cairo_region_status(core) == CAIRO_STATUS_SUCCESS &&
                    cairo_region_status(ring) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        collect(core, split->core);
        collect(ring, split->ring);
        for (const DeviceRect& b : split->core)
            split->coreBounds = split->coreBounds.unite(b);
    }
    cairo_region_destroy(core);
    cairo_region_destroy(ring);
    return ok ? split : nullptr;
}

// Adds `boxes`, moved by (dx, dy), to the path of `cr`.
void addBoxes(cairo_t* cr, const std::vector<DeviceRect>& boxes, double dx, double dy) {
    for (const DeviceRect& b : boxes)
        cairo_rectangle(cr, b.x0 + dx, b.y0 + dy, b.width(), b.height());
}

} // namespace

ShapeMaskCache::ShapeMaskCache(size_t budgetBytes) : _cache(budgetBytes) {}

size_t ShapeMaskCache::KeyHash::operator()(const Key& key) const {
    uint64_t h = uint64_t(key.curve);
    for (long part :
         {key.width, key.height, key.radius, key.scaleX, key.scaleY, key.fractionX, key.fractionY})
        h = (h ^ uint64_t(part)) * 0x100000001B3ull;
    return size_t(h ^ (h >> 29));
}

ShapeMaskCache::Mask ShapeMaskCache::placed(const Stored& stored, double x, double y) {
    return Mask{SurfaceHandle(cairo_surface_reference(stored.surface.get())), x, y, stored.split};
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
    std::shared_ptr<const Split> split =
        splitOf(fullCoverage(cairo_image_surface_get_data(surface.get()),
                             cairo_image_surface_get_stride(surface.get()), mw, mh),
                mw, mh);
    const size_t bytes = size_t(cairo_image_surface_get_stride(surface.get())) * size_t(mh);
    const auto kept = _cache.insert(
        key, std::make_shared<const Stored>(Stored{std::move(surface), std::move(split)}), bytes);
    return placed(*kept, x, y);
}

DeviceRect ShapeMaskCache::Mask::core() const {
    return split ? split->coreBounds.shifted(x, y) : DeviceRect{};
}

void ShapeMaskCache::composite(cairo_t* cr, const Mask& mask, bool opaqueCore) {
    if (!mask.split) {
        cairo_mask_surface(cr, mask.surface.get(), mask.x, mask.y);
        return;
    }
    cairo_save(cr);
    if (opaqueCore) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    addBoxes(cr, mask.split->core, mask.x, mask.y);
    cairo_fill(cr);
    cairo_restore(cr);
    if (mask.split->ring.empty()) return;
    cairo_save(cr);
    addBoxes(cr, mask.split->ring, mask.x, mask.y);
    cairo_clip(cr);
    cairo_mask_surface(cr, mask.surface.get(), mask.x, mask.y);
    cairo_restore(cr);
}

size_t ShapeMaskCache::entryCount() const {
    return _cache.entryCount();
}

void ShapeMaskCache::removeAll() {
    _cache.removeAll();
}

} // namespace render::detail
