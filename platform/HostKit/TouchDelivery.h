// TouchDelivery: a tap as the control channel delivers it until gesture recognition exists.
//
// The window is hit-tested at the point (in window points) through "hitTest:withEvent:", and the
// view hit gets "touchesBegan:withEvent:" and then "touchesEnded:withEvent:" through
// objc_msgSend, so a hook on either sees the tap. One touch, tap count 1, both phases stamped
// with CACurrentMediaTime(). Main thread only.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <objc/Ref.h>

class UIView;
class UIWindow;

class TouchDelivery {
public:
    TouchDelivery() = delete;

    // The view that received the touches, or nil when nothing at `point` takes touches (nothing
    // is sent then) or `window` is nil.
    static Ref<UIView> tap(UIWindow* window, CGPoint point);
};
