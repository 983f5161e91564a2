// CoreGraphics geometry: points, sizes and rectangles in points (CGFloat is double).
//
// Plain value types; every function is pure and may run on any thread. Rectangles follow the
// device's rules: the Get functions standardise a rectangle with a negative size first, and
// CGRectEqualToRect compares standardised rectangles.
#pragma once

#include <objc/encoding.h>

using CGFloat = double;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
    friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
    friend bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    friend bool operator==(const CGRect&, const CGRect&) = default;
};

OBJC_ENCODE_STRUCT(CGPoint, "{CGPoint=dd}")
// An in-out point argument ("targetContentOffset:").
OBJC_ENCODE_STRUCT(CGPoint*, "^{CGPoint=dd}")
OBJC_ENCODE_STRUCT(CGSize, "{CGSize=dd}")
OBJC_ENCODE_STRUCT(CGRect, "{CGRect={CGPoint=dd}{CGSize=dd}}")

inline constexpr CGPoint CGPointZero{};
inline constexpr CGSize CGSizeZero{};
inline constexpr CGRect CGRectZero{};

constexpr CGPoint CGPointMake(CGFloat x, CGFloat y) {
    return {x, y};
}
constexpr CGSize CGSizeMake(CGFloat width, CGFloat height) {
    return {width, height};
}
constexpr CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
    return {{x, y}, {width, height}};
}

// The same rectangle with a non-negative width and height.
CGRect CGRectStandardize(CGRect rect);

CGFloat CGRectGetWidth(CGRect rect);
CGFloat CGRectGetHeight(CGRect rect);
CGFloat CGRectGetMinX(CGRect rect);
CGFloat CGRectGetMaxX(CGRect rect);
CGFloat CGRectGetMidX(CGRect rect);
CGFloat CGRectGetMinY(CGRect rect);
CGFloat CGRectGetMaxY(CGRect rect);
CGFloat CGRectGetMidY(CGRect rect);

bool CGRectEqualToRect(CGRect a, CGRect b);
bool CGPointEqualToPoint(CGPoint a, CGPoint b);
bool CGSizeEqualToSize(CGSize a, CGSize b);
// True when the point lies inside; the maximum edges are outside, as on the device.
bool CGRectContainsPoint(CGRect rect, CGPoint point);
// True for a rectangle of zero width or height.
bool CGRectIsEmpty(CGRect rect);
// The rectangle grown (negative: shrunk) by dx on the left and right and dy on top and bottom.
CGRect CGRectInset(CGRect rect, CGFloat dx, CGFloat dy);
CGRect CGRectOffset(CGRect rect, CGFloat dx, CGFloat dy);
// The smallest rectangle holding both.
CGRect CGRectUnion(CGRect a, CGRect b);
