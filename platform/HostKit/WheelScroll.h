// WheelScroll: a mouse wheel or trackpad over the screen, as the control channel performs it.
//
// The wheel moves the innermost scroll view under the pointer that can move along the wheel's
// main axis (hit-tested through "hitTest:withEvent:", then up its ancestors; scrolling enabled,
// content larger than the bounds on that axis). A vertical wheel over a scroll view that only
// moves sideways (the home screen's pages) moves it sideways, as a desktop does. A positive
// delta moves the content's far part into view (the offset grows), as turning a wheel towards
// oneself does.
//
// Without paging the offset moves by the delta at once, kept within the content: no rubber band
// and no settling, since no finger is lifted. With paging one turn moves one page in the
// delta's direction, animated (UIScrollView's settle); turns that come while it settles are
// ignored, so a burst of wheel events turns one page, not many. Main thread only.
#pragma once

#include <CoreGraphics/CGGeometry.h>

class UIScrollView;
class UIWindow;

class WheelScroll {
public:
    WheelScroll() = delete;

    // The scroll view a wheel of `delta` (points along x and y) at `point` (window points)
    // moves, or nil.
    static UIScrollView* scrollViewAt(UIWindow* window, CGPoint point, CGPoint delta);

    // Moves it; the scroll view moved (its offset may still be settling), or nil when nothing
    // under `point` scrolls that way (nothing changes then).
    static UIScrollView* scroll(UIWindow* window, CGPoint point, CGPoint delta);
};
