// DeviceGeometry: where user-space shapes land in device pixels under a Cairo context's current
// transform. Pure functions; any thread.
#pragma once

#include <render/detail/DeviceRect.h>

#include <CoreGraphics/CGGeometry.h>

#include <cairo.h>

namespace render::detail {

class DeviceGeometry {
public:
    // The device-space bounding box of `rect` (user space of `cr`).
    static DeviceRect boxOf(cairo_t* cr, CGRect rect);
    // True when the matrix only scales up-right (positive factors) and translates: rectangles
    // stay rectangles on the pixel grid.
    static bool isAxisAligned(const cairo_matrix_t& m);
    // How many device pixels one user unit covers, on average over both axes.
    static double linearScale(const cairo_matrix_t& m);
};

} // namespace render::detail
