// ImagePlacement: where an image view draws its image, and how stored pixels map to the upright
// image. Pure functions; any thread.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <ImageIO/PixelSize.h>
#include <UIKit/UIView.h>

#include <cairo.h>

namespace render::detail {

class ImagePlacement {
public:
    // The rectangle (in the view's bounds coordinates) that an image of `imageSize` points fills
    // in `bounds` under `mode`, as the device lays layer contents out: scale to fill (and redraw)
    // stretch it over the bounds; aspect fit shows it whole, centred; aspect fill covers the
    // bounds, centred, overflowing on one axis; centre and the edge and corner modes keep its
    // size and pin it to that place. Empty for an empty image or bounds.
    static CGRect rectForContentMode(UIViewContentMode mode, CGRect bounds, CGSize imageSize);

    // Maps stored-pixel coordinates of a `stored`-sized buffer to the coordinates of the upright
    // image (what the buffer shows once EXIF `orientation` 1..8 is applied; other values count
    // as 1). For 5..8 the upright image is stored.height wide.
    static cairo_matrix_t uprightFromStored(int orientation, imageio::PixelSize stored);

    // The buffer's size once upright.
    static imageio::PixelSize uprightSize(int orientation, imageio::PixelSize stored);
};

} // namespace render::detail
