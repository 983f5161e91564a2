// BackdropBlur: what a blur effect view shows of what lies behind it, as the device's compositor
// draws a material: the pixels already painted under the view, blurred, with the material's tint
// over them.
//
// capture() must run before the view paints anything of its own, and before a group of the view
// is pushed, so that the pixels it reads are those of the layers below. It reads the context's
// current target (inside an ancestor's alpha group that is what the group holds so far). The
// edges of what it reads are extended outwards before blurring, so the blur does not darken
// towards the rim of the output or of the view. Main thread, during a render.
#pragma once

#include <render/detail/CairoHandles.h>
#include <render/detail/DeviceRect.h>

#include <CoreGraphics/CGColor.h>

#include <cairo.h>

#include <optional>

namespace render::detail {

struct LayerStyle;

class BackdropBlur {
public:
    // The backdrop under `area` (device pixels of `cr`), blurred by `sigma` device pixels, with
    // `tint` composited over it. nullopt when the area is empty or too large, or Cairo fails.
    static std::optional<BackdropBlur> capture(cairo_t* cr, const DeviceRect& area, double sigma,
                                               CGColor tint);

    // Paints the blurred backdrop into the view's rounded bounds (user space of `cr`).
    void paint(cairo_t* cr, const LayerStyle& style) const;

private:
    BackdropBlur(SurfaceHandle surface, double x, double y)
        : _surface(std::move(surface)), _x(x), _y(y) {}

    SurfaceHandle _surface;
    // The device position of the surface's top left pixel.
    double _x, _y;
};

} // namespace render::detail
