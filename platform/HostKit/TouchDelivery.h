// TouchDelivery: one finger's touches as the control channel makes them.
//
// Each phase goes into UIKit as the device's events do: a UIEvent holding the touch, stamped with
// CACurrentMediaTime(), sent through UIApplication's "sendEvent:" to the touch's window, which
// hit-tests when the touch begins, feeds the gesture recognisers of the view hit and of its
// ancestors, and sends the view touchesBegan/Moved/Ended/Cancelled:withEvent: through objc_msgSend
// unless a recogniser took the touch (see UIWindow.h). Main thread only.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <objc/Ref.h>

class UITouch;
class UIView;
class UIWindow;

class TouchDelivery {
public:
    TouchDelivery() = delete;

    // A tap at `point` (window points): a touch that begins and ends there. The view hit, or nil
    // when nothing at `point` takes touches (nothing is sent then) or `window` is nil.
    static Ref<UIView> tap(UIWindow* window, CGPoint point);

    // A finger going down at `point`; nil when `window` is nil. The touch's view() is the view
    // hit (nil when nothing there takes touches: the later phases then go nowhere).
    static Ref<UITouch> begin(UIWindow* window, CGPoint point);
    // The finger moving to `point`; nothing for a touch that has ended.
    static void move(UITouch* touch, CGPoint point);
    // The finger lifting at `point`; a touch that has ended stays ended.
    static void end(UITouch* touch, CGPoint point);
    // The system taking the touch away.
    static void cancel(UITouch* touch);
};
