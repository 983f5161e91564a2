// DeviceRect: an axis-aligned rectangle in device pixels, edges as doubles. What the renderer
// keeps to decide what is on screen: the output, narrowed by every clipping ancestor. Value
// type; any thread.
#pragma once

#include <algorithm>
#include <cmath>

namespace render::detail {

struct DeviceRect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool isEmpty() const { return !(x1 > x0 && y1 > y0); }
    // True when the two share some area; an empty rectangle meets nothing.
    bool intersects(const DeviceRect& other) const {
        return !isEmpty() && !other.isEmpty() && x0 < other.x1 && other.x0 < x1 && y0 < other.y1 &&
               other.y0 < y1;
    }
    // True when `other` lies wholly inside this one.
    bool contains(const DeviceRect& other) const {
        return x0 <= other.x0 && y0 <= other.y0 && x1 >= other.x1 && y1 >= other.y1;
    }
    DeviceRect intersection(const DeviceRect& other) const {
        return {std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1),
                std::min(y1, other.y1)};
    }
    DeviceRect outset(double dx, double dy) const { return {x0 - dx, y0 - dy, x1 + dx, y1 + dy}; }
    DeviceRect shifted(double dx, double dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
    DeviceRect unite(const DeviceRect& other) const {
        if (isEmpty()) return other;
        if (other.isEmpty()) return *this;
        return {std::min(x0, other.x0), std::min(y0, other.y0), std::max(x1, other.x1),
                std::max(y1, other.y1)};
    }
    // The smallest rectangle of whole pixels that holds this one.
    DeviceRect roundedOut() const {
        return {std::floor(x0), std::floor(y0), std::ceil(x1), std::ceil(y1)};
    }
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
};

} // namespace render::detail
