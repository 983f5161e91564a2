#include <render/detail/BackdropBlur.h>

#include <render/detail/BoxBlur.h>
#include <render/detail/CornerPath.h>
#include <render/detail/LayerStyle.h>

#include <cmath>

namespace render::detail {

namespace {

// No screen needs a larger backdrop; a geometry gone wrong must not allocate without bound.
constexpr double kMaxBackdropPixels = 64.0 * 1024 * 1024;

} // namespace

std::optional<BackdropBlur> BackdropBlur::capture(cairo_t* cr, const DeviceRect& area, double sigma,
                                                  CGColor tint) {
    const DeviceRect inner = area.roundedOut();
    if (inner.isEmpty()) return std::nullopt;
    const double margin = std::isfinite(sigma) && sigma > 0 ? std::ceil(3 * sigma) + 1 : 0;
    const DeviceRect outer = inner.outset(margin, margin);
    if (outer.width() * outer.height() > kMaxBackdropPixels) return std::nullopt;

    SurfaceHandle copy(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(outer.width()), int(outer.height())));
    if (cairo_surface_status(copy.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    {
        // What lies past the edges of the target repeats its edge pixels, so the blur keeps
        // their colour rather than fading into nothing.
        ContextHandle cc(cairo_create(copy.get()));
        // Cairo maps a group's device offset itself: device coordinates of `cr` read it.
        cairo_set_source_surface(cc.get(), cairo_get_group_target(cr), -outer.x0, -outer.y0);
        cairo_pattern_set_extend(cairo_get_source(cc.get()), CAIRO_EXTEND_PAD);
        cairo_set_operator(cc.get(), CAIRO_OPERATOR_SOURCE);
        cairo_paint(cc.get());
        if (cairo_status(cc.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    }
    cairo_surface_flush(copy.get());
    BoxBlur::blurPixels(cairo_image_surface_get_data(copy.get()), int(outer.width()),
                        int(outer.height()), cairo_image_surface_get_stride(copy.get()), sigma);
    cairo_surface_mark_dirty(copy.get());
    {
        ContextHandle cc(cairo_create(copy.get()));
        cairo_set_source_rgba(cc.get(), tint.red, tint.green, tint.blue, tint.alpha);
        cairo_paint(cc.get());
    }
    return BackdropBlur(std::move(copy), outer.x0, outer.y0);
}

void BackdropBlur::paint(cairo_t* cr, const LayerStyle& style) const {
    cairo_save(cr);
    CornerPath::add(cr, style.bounds, style.cornerRadius, style.curve, style.corners);
    cairo_clip(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, _surface.get(), _x, _y);
    cairo_paint(cr);
    cairo_restore(cr);
}

} // namespace render::detail
