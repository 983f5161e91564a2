/*
 * Maps user-space geometry through Cairo's current transform or a given matrix, reading it without
 * changing it.
 */
#include <render/detail/DeviceGeometry.h>

#include <algorithm>
#include <cmath>

namespace render::detail {

DeviceRect DeviceGeometry::boxOf(cairo_t* cr, CGRect rect) {
    const double xs[2] = {rect.origin.x, rect.origin.x + rect.size.width};
    const double ys[2] = {rect.origin.y, rect.origin.y + rect.size.height};
    // Starts inside out so the first corner sets all edges; all four corners are mapped because
    // rotation can make any one the extreme.
    DeviceRect box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (double x : xs) {
        for (double y : ys) {
            double dx = x, dy = y;
            cairo_user_to_device(cr, &dx, &dy);
            box.x0 = std::min(box.x0, dx);
            box.y0 = std::min(box.y0, dy);
            box.x1 = std::max(box.x1, dx);
            box.y1 = std::max(box.y1, dy);
        }
    }
    return box;
}

bool DeviceGeometry::isAxisAligned(const cairo_matrix_t& m) {
    // Exact comparison: a tiny rounding residue in a shear term gives false, as do mirroring and
    // quarter turns.
    return m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0;
}

double DeviceGeometry::linearScale(const cairo_matrix_t& m) {
    // Root of the determinant's magnitude, a geometric mean: factors 2 and 8 give 4, mirrored or
    // not.
    return std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
}

} // namespace render::detail
