#include <HostKit/WheelScroll.h>

#include <HostKit/SwipeGesture.h>
#include <UIKit/UIScrollView.h>
#include <UIKit/UIWindow.h>

#include <algorithm>
#include <cmath>

namespace {

enum class Axis { Horizontal, Vertical };

bool movesAlong(UIScrollView* scrollView, Axis axis) {
    if (!scrollView->isScrollEnabled()) return false;
    const CGPoint maximum = scrollView->maximumContentOffset();
    return (axis == Axis::Horizontal ? maximum.x : maximum.y) > 0;
}

// The innermost enabled scroll view from the view hit at `point` up that moves along `axis`.
UIScrollView* scrollViewAlong(UIWindow* window, CGPoint point, Axis axis) {
    return SwipeGesture::scrollViewAt(
        window, point, [axis](UIScrollView* scrollView) { return movesAlong(scrollView, axis); });
}

// The page step along one axis: from the page shown (or the one being settled to), one page on
// in the delta's direction, kept within the content.
CGFloat pagedAxis(CGFloat offset, CGFloat delta, CGFloat page, CGFloat maximum) {
    if (delta == 0 || page <= 0) return offset;
    const CGFloat current = std::round(offset / page);
    const CGFloat next = current + (delta > 0 ? 1 : -1);
    return std::clamp<CGFloat>(next * page, 0, maximum);
}

} // namespace

UIScrollView* WheelScroll::scrollViewAt(UIWindow* window, CGPoint point, CGPoint delta) {
    if (!window || (delta.x == 0 && delta.y == 0)) return nullptr;
    const bool vertical = std::fabs(delta.y) >= std::fabs(delta.x);
    if (UIScrollView* found =
            scrollViewAlong(window, point, vertical ? Axis::Vertical : Axis::Horizontal))
        return found;
    // A plain wheel turns sideways pages.
    return vertical && delta.x == 0 ? scrollViewAlong(window, point, Axis::Horizontal) : nullptr;
}

UIScrollView* WheelScroll::scroll(UIWindow* window, CGPoint point, CGPoint delta) {
    Ref<UIScrollView> scrollView(scrollViewAt(window, point, delta));
    if (!scrollView) return nullptr;
    // What the view can move along gets the delta; a vertical wheel over sideways pages moves them.
    CGPoint along = delta;
    if (!movesAlong(scrollView, Axis::Vertical)) along = {delta.x != 0 ? delta.x : delta.y, 0};
    if (!movesAlong(scrollView, Axis::Horizontal)) along.x = 0;
    const CGPoint maximum = scrollView->maximumContentOffset();
    const CGPoint offset = scrollView->contentOffset();
    if (scrollView->isPagingEnabled()) {
        if (scrollView->isDecelerating() || scrollView->isDragging()) return scrollView.get();
        const CGSize page = scrollView->bounds().size;
        const CGPoint target{pagedAxis(offset.x, along.x, page.width, maximum.x),
                             pagedAxis(offset.y, along.y, page.height, maximum.y)};
        scrollView->setContentOffset_animated(target, true);
        return scrollView.get();
    }
    if (scrollView->isDragging()) return scrollView.get();
    scrollView->setContentOffset({std::clamp<CGFloat>(offset.x + along.x, 0, maximum.x),
                                  std::clamp<CGFloat>(offset.y + along.y, 0, maximum.y)});
    return scrollView.get();
}
