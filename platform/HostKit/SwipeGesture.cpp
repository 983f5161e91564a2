#include <HostKit/SwipeGesture.h>

#include <HostKit/CommandError.h>
#include <HostKit/HostRunLoop.h>
#include <HostKit/TouchDelivery.h>
#include <UIKit/UITouch.h>
#include <UIKit/UIEvent.h>
#include <UIKit/UIScrollView.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace {

// The largest offset that still shows content on one axis: 0 when the content fits.
double maxOffset(double content, double bounds) {
    return std::max(0.0, content - bounds);
}

double clampAxis(double value, double content, double bounds) {
    return std::clamp(value, 0.0, maxOffset(content, bounds));
}

double nearestPage(double offset, double page, double content, double bounds) {
    if (!(page > 0)) return clampAxis(offset, content, bounds);
    return clampAxis(std::round(offset / page) * page, content, bounds);
}

} // namespace

UIScrollView* SwipeGesture::scrollViewAt(UIWindow* window, CGPoint point) {
    if (!window) return nullptr;
    Ref<UIEvent> probe = UIEvent::alloc()->init();
    UIView* view =
        objc_msgSend<UIView*>(window, SELECTOR("hitTest:withEvent:"), point, probe.get());
    for (; view; view = view->superview()) {
        if (!view->isKindOfClass(UIScrollView::objcClass())) continue;
        auto* scrollView = static_cast<UIScrollView*>(view);
        if (scrollView->isScrollEnabled()) return scrollView;
    }
    return nullptr;
}

CGPoint SwipeGesture::draggedOffset(const UIScrollView* scrollView, CGPoint start,
                                    CGPoint translation) {
    const CGSize content = scrollView->contentSize();
    const CGSize bounds = scrollView->bounds().size;
    return {clampAxis(start.x - translation.x, content.width, bounds.width),
            clampAxis(start.y - translation.y, content.height, bounds.height)};
}

CGPoint SwipeGesture::pagedOffset(const UIScrollView* scrollView, CGPoint offset) {
    const CGSize content = scrollView->contentSize();
    const CGSize bounds = scrollView->bounds().size;
    return {nearestPage(offset.x, bounds.width, content.width, bounds.width),
            nearestPage(offset.y, bounds.height, content.height, bounds.height)};
}

CGPoint SwipeGesture::perform(HostRunLoop& loop, UIWindow* window, CGPoint from, CGPoint to,
                              double seconds) {
    Ref<UIScrollView> scrollView = window ? scrollViewAt(window, from) : nullptr;
    if (!scrollView) {
        throw CommandError("no scroll view at " + nlohmann::json{from.x, from.y}.dump());
    }
    const CGPoint start = scrollView->contentOffset();
    loop.advance(seconds, [&](double fraction) {
        const CGPoint moved{(to.x - from.x) * fraction, (to.y - from.y) * fraction};
        scrollView->setContentOffset(draggedOffset(scrollView, start, moved));
        // A scroll view lays out on every scroll, as on the device.
        scrollView->setNeedsLayout();
    });
    if (scrollView->isPagingEnabled()) {
        scrollView->setContentOffset(pagedOffset(scrollView, scrollView->contentOffset()));
        scrollView->setNeedsLayout();
        loop.runPendingWork();
    }
    return scrollView->contentOffset();
}

Ref<UIView> SwipeGesture::drag(HostRunLoop& loop, UIWindow* window, CGPoint from, CGPoint to,
                               double seconds) {
    Ref<UITouch> touch = TouchDelivery::begin(window, from);
    if (!touch || !touch->view()) return nullptr;
    Ref<UIView> hit(touch->view());
    loop.advance(seconds, [&](double fraction) {
        TouchDelivery::move(touch, {from.x + (to.x - from.x) * fraction,
                                    from.y + (to.y - from.y) * fraction});
    });
    TouchDelivery::end(touch, to);
    loop.runPendingWork();
    return hit;
}
