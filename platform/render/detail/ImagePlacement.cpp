/*
 * Pure geometry for drawing an image. One function turns a content mode into a destination
 * rectangle; the other two turn a stored pixel buffer upright by its orientation number.
 * uprightSize gives the box that uprightFromStored maps the buffer onto, so both must treat the
 * same orientations as swapping width and height. Nothing is clipped here: a returned rectangle
 * may reach outside the bounds.
 */
#include <render/detail/ImagePlacement.h>

#include <algorithm>

namespace render::detail {

CGRect ImagePlacement::rectForContentMode(UIViewContentMode mode, CGRect bounds, CGSize imageSize) {
    const double bw = bounds.size.width, bh = bounds.size.height;
    const double iw = imageSize.width, ih = imageSize.height;
    // Written as a negated test so that a NaN size is rejected along with zero and negative ones;
    // it also keeps the divisions below from dividing by zero.
    if (!(bw > 0 && bh > 0 && iw > 0 && ih > 0)) return CGRectZero;
    const double x = bounds.origin.x, y = bounds.origin.y;
    switch (mode) {
    case UIViewContentModeScaleAspectFit:
    case UIViewContentModeScaleAspectFill: {
        const double sx = bw / iw, sy = bh / ih;
        // A 200x100 image in 100x100 bounds has sx 0.5 and sy 1: fit takes 0.5 and gives 100x50,
        // 25 down; fill takes 1 and gives 200x100, starting 50 left of the bounds.
        const double s =
            mode == UIViewContentModeScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        const double w = iw * s, h = ih * s;
        return {{x + (bw - w) / 2, y + (bh - h) / 2}, {w, h}};
    }
    // From here on the image keeps its size, so offsets go negative when it is larger than the
    // bounds and it overflows on the sides it is not pinned to.
    case UIViewContentModeCenter:
        return {{x + (bw - iw) / 2, y + (bh - ih) / 2}, {iw, ih}};
    case UIViewContentModeTop:
        return {{x + (bw - iw) / 2, y}, {iw, ih}};
    case UIViewContentModeBottom:
        return {{x + (bw - iw) / 2, y + bh - ih}, {iw, ih}};
    case UIViewContentModeLeft:
        return {{x, y + (bh - ih) / 2}, {iw, ih}};
    case UIViewContentModeRight:
        return {{x + bw - iw, y + (bh - ih) / 2}, {iw, ih}};
    case UIViewContentModeTopLeft:
        return {{x, y}, {iw, ih}};
    case UIViewContentModeTopRight:
        return {{x + bw - iw, y}, {iw, ih}};
    case UIViewContentModeBottomLeft:
        return {{x, y + bh - ih}, {iw, ih}};
    case UIViewContentModeBottomRight:
        return {{x + bw - iw, y + bh - ih}, {iw, ih}};
    case UIViewContentModeScaleToFill:
    case UIViewContentModeRedraw:
    default:
        return bounds;
    }
}

// The offsets w and h bring the flipped or turned axes back to start at zero. For orientation 6
// and a 4x3 buffer, (x, y) goes to (3 - y, x): corner (0, 0) lands at (3, 0) and (4, 3) at (0, 4),
// filling a box 3 wide and 4 high.
cairo_matrix_t ImagePlacement::uprightFromStored(int orientation, imageio::PixelSize stored) {
    const double w = stored.width, h = stored.height;
    cairo_matrix_t m;
    // cairo_matrix_init(xx, yx, xy, yy, x0, y0): x' = xx x + xy y + x0, y' = yx x + yy y + y0.
    switch (orientation) {
    case 2:
        cairo_matrix_init(&m, -1, 0, 0, 1, w, 0);
        break; // mirrored left to right
    case 3:
        cairo_matrix_init(&m, -1, 0, 0, -1, w, h);
        break; // turned 180 degrees
    case 4:
        cairo_matrix_init(&m, 1, 0, 0, -1, 0, h);
        break; // mirrored top to bottom
    case 5:
        cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0);
        break; // transposed
    case 6:
        cairo_matrix_init(&m, 0, 1, -1, 0, h, 0);
        break; // turned 90 degrees clockwise
    case 7:
        cairo_matrix_init(&m, 0, -1, -1, 0, h, w);
        break; // transversed
    case 8:
        cairo_matrix_init(&m, 0, -1, 1, 0, 0, w);
        break; // turned 90 degrees anticlockwise
    default:
        cairo_matrix_init_identity(&m);
        break;
    }
    return m;
}

imageio::PixelSize ImagePlacement::uprightSize(int orientation, imageio::PixelSize stored) {
    // These are the orientations whose matrices above have zero xx and yy, so each axis feeds the
    // other.
    if (orientation >= 5 && orientation <= 8) return {stored.height, stored.width};
    return stored;
}

} // namespace render::detail
