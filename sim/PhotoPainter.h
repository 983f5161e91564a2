#pragma once

#include "PhotoPlan.h"

#include <ImageIO/PixelBuffer.h>

namespace lumsim {

// Draws a photo of the generated library (Cairo): a diagonal gradient in the photo's hue,
// a ring and a disc, a white tag square in the upper left corner and the photo's number in big
// blocks in the middle. Nothing is painted along the edges: cropped by aspect fill, an edge
// must look like more of the picture, not like a border. Everything is laid out in the
// upright picture; for orientation 6 it is drawn turned so that the stored pixels, shown
// with their orientation, read upright.
class PhotoPainter {
public:
    // Side of the corner tag as a fraction of the shorter upright side, and its distance from
    // the corner as the same kind of fraction.
    static constexpr double kTagSide = 0.08;
    static constexpr double kTagInset = 0.02;

    // Paints `plan` over the whole of `stored`, which must have plan.storedSize(); returns
    // false (and leaves the buffer undefined) when the size does not match or Cairo fails.
    static bool paint(imageio::PixelBuffer& stored, const PhotoPlan& plan);
};

} // namespace lumsim
