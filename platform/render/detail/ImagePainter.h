// ImagePainter: draws a UIImageView's image into its bounds.
//
// The image is placed by the view's content mode (ImagePlacement) and asked for pixels only at
// the size it covers on the device: the placed rectangle in device pixels, so an aspect-fill
// wallpaper decodes at the size that covers the view at the screen's scale and no larger. Stored
// pixels are shown upright by the image's orientation. Where the view is drawn axis-aligned the
// rectangle is snapped to whole device pixels and the pixels come upright at exactly that size
// from the ScaledImageCache, so the draw is a copy; any other transform samples the decoded
// pixels through the transform. Template images (symbols, and images rendered as templates) are
// drawn in the view's tint colour: symbols through their own vector artwork, bitmaps as an alpha
// mask.
//
// Main thread, during a render.
#pragma once

#include <render/detail/DeviceRect.h>

#include <CoreGraphics/CGGeometry.h>

#include <cairo.h>

class UIImageView;
class UITraitCollection;

namespace render::detail {

class ImagePainter {
public:
    // Draws `view`'s image, `bounds` being the view's bounds in the user space of `cr`. Nothing is
    // decoded when the placed image does not meet `visible` (device space) at all.
    static void paint(cairo_t* cr, UIImageView* view, CGRect bounds, UITraitCollection* traits,
                      const DeviceRect& visible);
};

} // namespace render::detail
