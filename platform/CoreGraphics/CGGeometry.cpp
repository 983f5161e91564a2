/*
 * Measures, compares and derives rectangles. Most functions first pass their input through
 * CGRectStandardize, so a rectangle with a negative size acts like the same area written with a
 * positive one. The union takes its edges from the Min and Max functions and so gets this too.
 */
#include <CoreGraphics/CGGeometry.h>

#include <algorithm>

// Moves the origin to the other edge before flipping the sign, so the covered area stays the same:
// x 10 with width -4 becomes x 6 with width 4.
CGRect CGRectStandardize(CGRect rect) {
    if (rect.size.width < 0) {
        rect.origin.x += rect.size.width;
        rect.size.width = -rect.size.width;
    }
    if (rect.size.height < 0) {
        rect.origin.y += rect.size.height;
        rect.size.height = -rect.size.height;
    }
    return rect;
}

CGFloat CGRectGetWidth(CGRect rect) {
    return CGRectStandardize(rect).size.width;
}
CGFloat CGRectGetHeight(CGRect rect) {
    return CGRectStandardize(rect).size.height;
}
CGFloat CGRectGetMinX(CGRect rect) {
    return CGRectStandardize(rect).origin.x;
}
CGFloat CGRectGetMaxX(CGRect rect) {
    const CGRect r = CGRectStandardize(rect);
    return r.origin.x + r.size.width;
}
CGFloat CGRectGetMidX(CGRect rect) {
    const CGRect r = CGRectStandardize(rect);
    return r.origin.x + r.size.width / 2;
}
CGFloat CGRectGetMinY(CGRect rect) {
    return CGRectStandardize(rect).origin.y;
}
CGFloat CGRectGetMaxY(CGRect rect) {
    const CGRect r = CGRectStandardize(rect);
    return r.origin.y + r.size.height;
}
CGFloat CGRectGetMidY(CGRect rect) {
    const CGRect r = CGRectStandardize(rect);
    return r.origin.y + r.size.height / 2;
}

// x 10 with width -4 equals x 6 with width 4. The numbers themselves are compared exactly.
bool CGRectEqualToRect(CGRect a, CGRect b) {
    return CGRectStandardize(a) == CGRectStandardize(b);
}
bool CGPointEqualToPoint(CGPoint a, CGPoint b) {
    return a == b;
}
// Sizes are compared as given: widths of -4 and 4 differ.
bool CGSizeEqualToSize(CGSize a, CGSize b) {
    return a == b;
}

// With the far edges left out, a point on the border of two adjoining rectangles belongs to one of
// them. A rectangle of zero width or height contains no point.
bool CGRectContainsPoint(CGRect rect, CGPoint point) {
    const CGRect r = CGRectStandardize(rect);
    return point.x >= r.origin.x && point.x < r.origin.x + r.size.width && point.y >= r.origin.y &&
           point.y < r.origin.y + r.size.height;
}

// Needs no standardising, since flipping a sign never makes a size zero.
bool CGRectIsEmpty(CGRect rect) {
    return rect.size.width == 0 || rect.size.height == 0;
}

// A positive dx shrinks and a negative one grows: both sides move, so width 10 with dx 2 leaves 6.
CGRect CGRectInset(CGRect rect, CGFloat dx, CGFloat dy) {
    const CGRect r = CGRectStandardize(rect);
    return CGRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx,
                      r.size.height - 2 * dy);
}

CGRect CGRectOffset(CGRect rect, CGFloat dx, CGFloat dy) {
    const CGRect r = CGRectStandardize(rect);
    return CGRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width, r.size.height);
}

// Any gap between the two is covered: 0 to 2 and 5 to 6 give 0 to 6. A rectangle of zero size
// still counts with its origin.
CGRect CGRectUnion(CGRect a, CGRect b) {
    const CGFloat minX = std::min(CGRectGetMinX(a), CGRectGetMinX(b));
    const CGFloat minY = std::min(CGRectGetMinY(a), CGRectGetMinY(b));
    const CGFloat maxX = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b));
    const CGFloat maxY = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}
