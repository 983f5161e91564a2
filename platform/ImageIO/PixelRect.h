#pragma once

#include <ImageIO/PixelSize.h>

#include <algorithm>

namespace imageio {

// A rectangle of whole pixels: columns x .. x + width - 1, rows y .. y + height - 1. Value
// type; any thread.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    static constexpr PixelRect of(PixelSize size) { return {0, 0, size.width, size.height}; }

    constexpr PixelSize size() const { return {width, height}; }
    constexpr bool isEmpty() const { return width <= 0 || height <= 0; }
    constexpr bool contains(const PixelRect& other) const {
        return other.x >= x && other.y >= y && other.x + other.width <= x + width &&
               other.y + other.height <= y + height;
    }
    // Empty (all zero) when the two do not meet.
    constexpr PixelRect intersection(const PixelRect& other) const {
        const int x0 = std::max(x, other.x), y0 = std::max(y, other.y);
        const int x1 = std::min(x + width, other.x + other.width);
        const int y1 = std::min(y + height, other.y + other.height);
        if (x1 <= x0 || y1 <= y0) return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }

    friend constexpr bool operator==(const PixelRect&, const PixelRect&) = default;
};

} // namespace imageio
