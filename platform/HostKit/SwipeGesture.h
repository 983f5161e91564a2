// SwipeGesture: a one-finger drag, as the control channel performs it.
//
// Over a scroll view it scrolls it (perform). Anywhere else it is a touch that goes down at
// `from`, moves frame by frame to `to` over `seconds` of the clock and lifts there (drag), so
// gesture recognisers (a sheet's swipe-down, a navigation controller's edge swipe) see it as a
// finger's drag.
//
// The scroll view is the view hit at `from` (hit-tested through "hitTest:withEvent:") or its
// nearest ancestor that is a scroll view with scrolling enabled. Over `seconds` of the clock, frame
// by frame, its contentOffset follows the finger: it moves by the drag (finger left, content moves
// left: the offset grows), within [0, contentSize - bounds size] on each axis. When the drag ends,
// a scroll view with pagingEnabled settles on the page (a bounds-sized step) nearest to where it
// was left. Main thread only.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <objc/Ref.h>

class HostRunLoop;
class UIScrollView;
class UIView;
class UIWindow;

class SwipeGesture {
public:
    SwipeGesture() = delete;

    // The scroll view's final contentOffset. Throws CommandError when no scroll view is under
    // `from`.
    static CGPoint perform(HostRunLoop& loop, UIWindow* window, CGPoint from, CGPoint to,
                           double seconds);
    // The scroll view the drag would scroll, or nil.
    static UIScrollView* scrollViewAt(UIWindow* window, CGPoint point);
    // The touch drag; returns the view the touch hit (nil when nothing at `from` takes touches).
    static Ref<UIView> drag(HostRunLoop& loop, UIWindow* window, CGPoint from, CGPoint to,
                            double seconds);

    // Where a drag that started at `start` leaves `scrollView` after the finger moved by
    // `translation`: start minus the translation, kept within the content.
    static CGPoint draggedOffset(const UIScrollView* scrollView, CGPoint start,
                                 CGPoint translation);
    // The page boundary nearest to `offset`, kept within the content.
    static CGPoint pagedOffset(const UIScrollView* scrollView, CGPoint offset);
};
