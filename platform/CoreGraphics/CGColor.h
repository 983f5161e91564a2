// CGColor: a resolved colour, red, green, blue and alpha in [0, 1] in the sRGB space.
//
// A plain value type (CGColorRef names the same type): what a layer keeps and the renderer
// reads. A dynamic UIColor resolves to one of these for a given trait collection.
#pragma once

#include <CoreGraphics/CGGeometry.h>

struct CGColor {
    CGFloat red = 0;
    CGFloat green = 0;
    CGFloat blue = 0;
    CGFloat alpha = 1;
    friend bool operator==(const CGColor&, const CGColor&) = default;
};

using CGColorRef = CGColor;

OBJC_ENCODE_STRUCT(CGColor, "{CGColor=dddd}")

constexpr CGColor CGColorMake(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    return {red, green, blue, alpha};
}
inline bool CGColorEqualToColor(CGColor a, CGColor b) {
    return a == b;
}
inline CGFloat CGColorGetAlpha(CGColor color) {
    return color.alpha;
}
