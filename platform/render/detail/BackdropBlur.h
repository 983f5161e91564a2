// BackdropBlur: what a blur effect view shows of what lies behind it, as the device's compositor
// draws a material: the pixels already painted under the view, blurred, with the material's tint
// over them.
//
// capture() must run before the view paints anything of its own, and before a group of the view
// is pushed, so that the pixels it reads are those of the layers below. It reads the context's
// current target (inside an ancestor's alpha group that is what the group holds so far). The
// edges of what it reads are extended outwards before blurring, so the blur does not darken
// towards the rim of the output or of the view.
//
// A wide blur is made at a fraction of the device's resolution: the backdrop is averaged over
// blocks of pixels, blurred by what remains of sigma once the averaging and the bilinear
// scaling back up are counted, and scaled back up. What the eye sees of a blur of sigma 24
// pixels loses nothing at a sixth of the resolution; it stays within a few levels of the blur
// made at full resolution. While the pixels under the view (and the margin the blur reaches)
// have the same 128-bit digest as the last time at that place, nothing under the view changed
// and the blurred pixels made then are painted again. Main thread, during a render.
#pragma once

#include <render/detail/CairoHandles.h>
#include <render/detail/DeviceRect.h>

#include <CoreGraphics/CGColor.h>

#include <cairo.h>

#include <memory>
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

    // The blurred pixels made so far and kept for reuse are dropped (tests, memory warnings).
    static void removeAllCached();

    // What a blur of `sigma` device pixels is made at: 1 for full resolution, n for averages of
    // n x n pixels.
    static int reductionFor(double sigma);

    struct Blurred;

private:
    explicit BackdropBlur(std::shared_ptr<const Blurred> blurred) : _blurred(std::move(blurred)) {}

    std::shared_ptr<const Blurred> _blurred;
};

} // namespace render::detail
