/*
 * Performs one-finger drags by moving a single touch as the host's run loop advances. perform()
 * first looks for a scroll view under the start point, then hands the touch work to drag() and
 * keeps the loop running while the view coasts. drag() can also be used alone, over any view.
 */
#include <HostKit/SwipeGesture.h>

#include <HostKit/CommandError.h>
#include <HostKit/HostRunLoop.h>
#include <HostKit/TouchDelivery.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIEvent.h>
#include <UIKit/UIScrollView.h>
#include <UIKit/UITouch.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>

#include <nlohmann/json.hpp>

UIScrollView* SwipeGesture::scrollViewAt(UIWindow* window, CGPoint point) {
    // A scroll view with scrolling disabled is passed over, so an enabled one around it can be
    // chosen.
    return scrollViewAt(window, point,
                        [](UIScrollView* scrollView) { return scrollView->isScrollEnabled(); });
}

UIScrollView* SwipeGesture::scrollViewAt(UIWindow* window, CGPoint point,
                                         const std::function<bool(UIScrollView*)>& accepts) {
    if (!window) return nullptr;
    Ref<UIEvent> probe = UIEvent::alloc()->init();
    UIView* view =
        objc_msgSend<UIView*>(window, SELECTOR("hitTest:withEvent:"), point, probe.get());
    for (; view; view = view->superview()) {
        if (!view->isKindOfClass(UIScrollView::objcClass())) continue;
        auto* scrollView = static_cast<UIScrollView*>(view);
        if (accepts(scrollView)) return scrollView;
    }
    return nullptr;
}

CGPoint SwipeGesture::perform(HostRunLoop& loop, UIWindow* window, CGPoint from, CGPoint to,
                              double seconds) {
    // Looked up before any touch is sent, so a failed swipe leaves the views untouched; the Ref
    // keeps the view alive while the loop runs.
    Ref<UIScrollView> scrollView = window ? scrollViewAt(window, from) : nullptr;
    if (!scrollView) {
        throw CommandError("no scroll view at " + nlohmann::json{from.x, from.y}.dump());
    }
    drag(loop, window, from, to, seconds);
    // Measured on the clock: on the real one the settle takes real time.
    const double deadline = CACurrentMediaTime() + kSettleLimit;
    while (scrollView->isDecelerating() && CACurrentMediaTime() < deadline)
        loop.advance(HostRunLoop::kFrameSeconds);
    // After a timeout this is the offset reached so far.
    return scrollView->contentOffset();
}

Ref<UIView> SwipeGesture::drag(HostRunLoop& loop, UIWindow* window, CGPoint from, CGPoint to,
                               double seconds) {
    Ref<UITouch> touch = TouchDelivery::begin(window, from);
    if (!touch || !touch->view()) return nullptr;
    Ref<UIView> hit(touch->view());
    // From y 400 to y 200, a fraction of 0.25 puts the finger at y 350.
    loop.advance(seconds, [&](double fraction) {
        TouchDelivery::move(
            touch, {from.x + (to.x - from.x) * fraction, from.y + (to.y - from.y) * fraction});
    });
    // Lifts exactly at `to`, whatever the last fraction was.
    TouchDelivery::end(touch, to);
    loop.runPendingWork();
    return hit;
}
