#include <render/detail/BackdropBlur.h>

#include <render/detail/BoxBlur.h>
#include <render/detail/CornerPath.h>
#include <render/detail/LayerStyle.h>

#include <cache/LruCache.h>
#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace render::detail {

namespace {

// No screen needs a larger backdrop; a geometry gone wrong must not allocate without bound.
constexpr double kMaxBackdropPixels = 64.0 * 1024 * 1024;
// The blurred backdrops kept: a screen has a few blur views (a dock, a header or two).
constexpr size_t kCachedBytes = 24u << 20;

// Where a backdrop was read and how it was blurred.
struct Place {
    int x, y, width, height, reduction;
    double sigma;
    CGColor tint;
    friend bool operator==(const Place&, const Place&) = default;
};

struct PlaceHash {
    size_t operator()(const Place& p) const {
        size_t h = std::hash<int>()(p.x);
        for (const size_t v :
             {std::hash<int>()(p.y), std::hash<int>()(p.width), std::hash<int>()(p.height),
              std::hash<int>()(p.reduction), std::hash<double>()(p.sigma),
              std::hash<double>()(p.tint.red), std::hash<double>()(p.tint.green),
              std::hash<double>()(p.tint.blue), std::hash<double>()(p.tint.alpha)})
            h = h * 1000003u ^ v;
        return h;
    }
};

// Pixels of an ARGB32 image to read from, and where the backdrop's top left lies in them.
struct Source {
    const uint8_t* data;
    int width, height, stride;
    int originX, originY;
};

// The reduction x reduction blocks of `source` from its origin on averaged into `out` (`columns`
// x `rows` pixels, rows `outStride` bytes apart). Pixels past the source's edges repeat its edge
// pixels. Each block row first sums its source rows column by column (a loop along contiguous
// bytes, which is most of the work), then adds up each block's columns.
void averageBlocks(const Source& source, int reduction, int columns, int rows, uint8_t* out,
                   int outStride) {
    const int f = reduction;
    const uint32_t count = uint32_t(f * f);
    // The source columns the blocks reach, clamped to the source.
    const int first = std::clamp(source.originX, 0, source.width - 1);
    const int last = std::clamp(source.originX + columns * f - 1, 0, source.width - 1);
    const size_t bytes = size_t(last - first + 1) * 4;
    // Up to 8 rows of 255: 16 bits are enough.
    std::vector<uint16_t> sums(bytes);
    for (int j = 0; j < rows; ++j) {
        std::fill(sums.begin(), sums.end(), uint16_t(0));
        for (int r = 0; r < f; ++r) {
            const int sy = std::clamp(source.originY + j * f + r, 0, source.height - 1);
            const uint8_t* row = source.data + ptrdiff_t(sy) * source.stride + size_t(first) * 4;
            uint16_t* sum = sums.data();
            for (size_t i = 0; i < bytes; ++i)
                sum[i] = uint16_t(sum[i] + row[i]);
        }
        uint8_t* line = out + ptrdiff_t(j) * outStride;
        for (int i = 0; i < columns; ++i) {
            uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            for (int k = 0; k < f; ++k) {
                const int sx = std::clamp(source.originX + i * f + k, first, last);
                const uint16_t* p = sums.data() + size_t(sx - first) * 4;
                s0 += p[0];
                s1 += p[1];
                s2 += p[2];
                s3 += p[3];
            }
            uint8_t* o = line + size_t(i) * 4;
            o[0] = uint8_t((s0 + count / 2) / count);
            o[1] = uint8_t((s1 + count / 2) / count);
            o[2] = uint8_t((s2 + count / 2) / count);
            o[3] = uint8_t((s3 + count / 2) / count);
        }
    }
}

// A 128-bit digest of the source pixels the blocks read (the edge pixels they repeat
// included): the blur made from the same digest is the same.
XXH128_hash_t digestOf(const Source& source, int reduction, int columns, int rows) {
    const int first = std::clamp(source.originX, 0, source.width - 1);
    const int last = std::clamp(source.originX + columns * reduction - 1, 0, source.width - 1);
    const int top = std::clamp(source.originY, 0, source.height - 1);
    const int bottom = std::clamp(source.originY + rows * reduction - 1, 0, source.height - 1);
    std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t*)> state(XXH3_createState(),
                                                                          XXH3_freeState);
    if (!state || XXH3_128bits_reset(state.get()) != XXH_OK) return {0, 0};
    for (int y = top; y <= bottom; ++y)
        XXH3_128bits_update(state.get(),
                            source.data + ptrdiff_t(y) * source.stride + size_t(first) * 4,
                            size_t(last - first + 1) * 4);
    return XXH3_128bits_digest(state.get());
}

} // namespace

struct BackdropBlur::Blurred {
    // The digest of the backdrop the blur was made from.
    XXH128_hash_t backdrop;
    SurfaceHandle surface;
    // The device position of the surface's top left pixel.
    double x, y;
};

namespace {

cache::LruCache<Place, std::shared_ptr<const BackdropBlur::Blurred>, PlaceHash>& blurredCache() {
    static cache::LruCache<Place, std::shared_ptr<const BackdropBlur::Blurred>, PlaceHash> cache(
        kCachedBytes);
    return cache;
}

} // namespace

int BackdropBlur::reductionFor(double sigma) {
    // Sigma stays at 4 pixels or more at the reduced resolution, so the boxes standing for the
    // Gaussian there are wide enough to be smooth.
    if (!std::isfinite(sigma) || sigma < 8) return 1;
    return std::min(8, int(sigma / 4));
}

void BackdropBlur::removeAllCached() {
    blurredCache().removeAll();
}

std::optional<BackdropBlur> BackdropBlur::capture(cairo_t* cr, const DeviceRect& area, double sigma,
                                                  CGColor tint) {
    const DeviceRect inner = area.roundedOut();
    if (inner.isEmpty()) return std::nullopt;
    const double margin = std::isfinite(sigma) && sigma > 0 ? std::ceil(3 * sigma) + 1 : 0;
    const DeviceRect outer = inner.outset(margin, margin);
    if (outer.width() * outer.height() > kMaxBackdropPixels) return std::nullopt;

    const int f = reductionFor(sigma);
    const int columns = int(std::ceil(outer.width() / f));
    const int rows = int(std::ceil(outer.height() / f));
    const Place place{int(outer.x0), int(outer.y0), int(outer.width()), int(outer.height()), f,
                      sigma,         tint};

    // Read straight from the target when it is an image of plain pixels; anything else is first
    // drawn into one.
    cairo_surface_t* target = cairo_get_group_target(cr);
    cairo_surface_flush(target);
    double offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    SurfaceHandle copy;
    Source source{};
    if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE &&
        cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32 && scaleX == 1 &&
        scaleY == 1 && cairo_image_surface_get_width(target) > 0 &&
        cairo_image_surface_get_height(target) > 0 && offsetX == std::floor(offsetX) &&
        offsetY == std::floor(offsetY)) {
        // Device coordinates of `cr` are the target's pixels moved by its device offset (a
        // group's offset places it in its parent).
        source = {cairo_image_surface_get_data(target),
                  cairo_image_surface_get_width(target),
                  cairo_image_surface_get_height(target),
                  cairo_image_surface_get_stride(target),
                  int(outer.x0 + offsetX),
                  int(outer.y0 + offsetY)};
    } else {
        copy.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(outer.width()),
                                              int(outer.height())));
        if (cairo_surface_status(copy.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
        ContextHandle cc(cairo_create(copy.get()));
        // Cairo maps a group's device offset itself: device coordinates of `cr` read it. What
        // lies past the edges of the target repeats its edge pixels, so the blur keeps their
        // colour rather than fading into nothing.
        cairo_set_source_surface(cc.get(), target, -outer.x0, -outer.y0);
        cairo_pattern_set_extend(cairo_get_source(cc.get()), CAIRO_EXTEND_PAD);
        cairo_set_operator(cc.get(), CAIRO_OPERATOR_SOURCE);
        cairo_paint(cc.get());
        if (cairo_status(cc.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
        cairo_surface_flush(copy.get());
        source = {cairo_image_surface_get_data(copy.get()),
                  int(outer.width()),
                  int(outer.height()),
                  cairo_image_surface_get_stride(copy.get()),
                  0,
                  0};
    }
    const XXH128_hash_t digest = digestOf(source, f, columns, rows);
    if (std::optional<std::shared_ptr<const Blurred>> kept =
            blurredCache().find(place, [&](const std::shared_ptr<const Blurred>& b) {
                return XXH128_isEqual(b->backdrop, digest);
            }))
        return BackdropBlur(std::move(*kept));

    SurfaceHandle small(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, columns, rows));
    if (cairo_surface_status(small.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    {
        uint8_t* data = cairo_image_surface_get_data(small.get());
        const int stride = cairo_image_surface_get_stride(small.get());
        averageBlocks(source, f, columns, rows, data, stride);
        // The averaging spreads a block by (f^2 - 1) / 12 squared pixels, the bilinear scaling
        // back up by f^2 / 6: the blur at the reduced size makes up the rest of sigma^2.
        const double spread = f > 1 ? (3.0 * f * f - 1) / 12 : 0;
        const double reducedSigma = std::sqrt(std::max(0.0, sigma * sigma - spread)) / double(f);
        BoxBlur::blurPixels(data, columns, rows, stride, reducedSigma);
        cairo_surface_mark_dirty(small.get());
        ContextHandle cc(cairo_create(small.get()));
        cairo_set_source_rgba(cc.get(), tint.red, tint.green, tint.blue, tint.alpha);
        cairo_paint(cc.get());
    }
    auto blurred = std::make_shared<Blurred>();
    blurred->backdrop = digest;
    if (f == 1) {
        blurred->surface = std::move(small);
        blurred->x = outer.x0;
        blurred->y = outer.y0;
    } else {
        // Scaled back up once, to the view's area only, so that painting it is a plain copy.
        blurred->surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(inner.width()),
                                                          int(inner.height())));
        if (cairo_surface_status(blurred->surface.get()) != CAIRO_STATUS_SUCCESS)
            return std::nullopt;
        ContextHandle cc(cairo_create(blurred->surface.get()));
        cairo_translate(cc.get(), outer.x0 - inner.x0, outer.y0 - inner.y0);
        cairo_scale(cc.get(), f, f);
        cairo_set_source_surface(cc.get(), small.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cc.get()), CAIRO_FILTER_BILINEAR);
        cairo_pattern_set_extend(cairo_get_source(cc.get()), CAIRO_EXTEND_PAD);
        cairo_set_operator(cc.get(), CAIRO_OPERATOR_SOURCE);
        cairo_paint(cc.get());
        if (cairo_status(cc.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
        blurred->x = inner.x0;
        blurred->y = inner.y0;
    }
    const size_t bytes = size_t(cairo_image_surface_get_stride(blurred->surface.get())) *
                         size_t(cairo_image_surface_get_height(blurred->surface.get()));
    std::shared_ptr<const Blurred> made = std::move(blurred);
    blurredCache().assign(place, made, bytes);
    return BackdropBlur(std::move(made));
}

void BackdropBlur::paint(cairo_t* cr, const LayerStyle& style) const {
    cairo_save(cr);
    CornerPath::add(cr, style.bounds, style.cornerRadius, style.curve, style.corners);
    cairo_clip(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, _blurred->surface.get(), _blurred->x, _blurred->y);
    cairo_paint(cr);
    cairo_restore(cr);
}

} // namespace render::detail
