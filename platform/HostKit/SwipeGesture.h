// SwipeGesture: a one-finger drag, as the control channel performs it.
//
// Over a scroll view it scrolls it (perform). Anywhere else it is a touch that goes down at
// `from`, moves frame by frame to `to` over `seconds` of the clock and lifts there (drag), so
// gesture recognisers (a sheet's swipe-down, a navigation controller's edge swipe) see it as a
// finger's drag.
//
// Over a scroll view the drag is the same touch, which the scroll view's pan follows
// (UIKit/UIScrollView.h: the rubber band past the ends, the page by velocity, the coast after a
// flick); perform then lets the clock run until the offset has settled. The scroll view is the view
// hit at `from` (hit-tested through "hitTest:withEvent:") or its nearest ancestor that is a scroll
// view with scrolling enabled. Main thread only.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <objc/Ref.h>

#include <functional>

class HostRunLoop;
class UIScrollView;
class UIView;
class UIWindow;

class SwipeGesture {
public:
    SwipeGesture() = delete;

    // Longer than the slowest coast to rest: a hard flick takes about five seconds.
    static constexpr double kSettleLimit = 6;

    // The scroll view's contentOffset once it has settled (at most kSettleLimit seconds of the
    // clock after the finger lifted). Throws CommandError when no scroll view is under `from`.
    static CGPoint perform(HostRunLoop& loop, UIWindow* window, CGPoint from, CGPoint to,
                           double seconds);
    // The scroll view the drag would scroll, or nil.
    static UIScrollView* scrollViewAt(UIWindow* window, CGPoint point);
    // The view hit at `point`, or its nearest ancestor, that is a scroll view `accepts`; nil
    // when none is.
    static UIScrollView* scrollViewAt(UIWindow* window, CGPoint point,
                                      const std::function<bool(UIScrollView*)>& accepts);
    // The touch drag; returns the view the touch hit (nil when nothing at `from` takes touches).
    static Ref<UIView> drag(HostRunLoop& loop, UIWindow* window, CGPoint from, CGPoint to,
                            double seconds);
};
