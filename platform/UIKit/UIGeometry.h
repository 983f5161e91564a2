// UIGeometry: UIKit's small geometry types. Pure values; any thread.
#pragma once

#include <CoreGraphics/CGGeometry.h>

struct UIEdgeInsets {
    CGFloat top = 0;
    CGFloat left = 0;
    CGFloat bottom = 0;
    CGFloat right = 0;
    friend bool operator==(const UIEdgeInsets&, const UIEdgeInsets&) = default;
};

OBJC_ENCODE_STRUCT(UIEdgeInsets, "{UIEdgeInsets=dddd}")

inline constexpr UIEdgeInsets UIEdgeInsetsZero{};

constexpr UIEdgeInsets UIEdgeInsetsMake(CGFloat top, CGFloat left, CGFloat bottom, CGFloat right) {
    return {top, left, bottom, right};
}

// `rect` shrunk by the insets (grown by negative ones).
inline CGRect UIEdgeInsetsInsetRect(CGRect rect, UIEdgeInsets insets) {
    return {{rect.origin.x + insets.left, rect.origin.y + insets.top},
            {rect.size.width - insets.left - insets.right,
             rect.size.height - insets.top - insets.bottom}};
}
