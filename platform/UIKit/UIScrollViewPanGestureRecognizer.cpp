/*
 * Keeps a pan to the axes its scroll view can move along. The first touch stores the finger's
 * window position and stops moving content; each move is measured from there while the gesture is
 * still possible, and only then passed to the base class. When the gesture resets, the scroll view
 * gets its chance to settle.
 */
#include <UIKit/UIScrollViewPanGestureRecognizer.h>

#include <UIKit/UIScrollView.h>

#include <cmath>

OBJC_IMPLEMENT(UIScrollViewPanGestureRecognizer)

UIScrollView* UIScrollViewPanGestureRecognizer::scrollView() const {
    UIView* v = view();
    // Null when the view is missing or of another kind; the gesture then acts as a plain pan.
    return v && v->isKindOfClass(UIScrollView::objcClass()) ? static_cast<UIScrollView*>(v)
                                                            : nullptr;
}

void UIScrollViewPanGestureRecognizer::touchesBegan_withEvent(const UITouchSet& touches,
                                                              UIEvent* event) {
    if (state() == UIGestureRecognizerStatePossible && !touches.empty()) {
        _down = touches.front()->windowLocation();
        // A finger on moving content catches it where it is, as on the device.
        if (UIScrollView* scroll = scrollView()) scroll->catchMotion();
    }
    UIPanGestureRecognizer::touchesBegan_withEvent(touches, event);
}

void UIScrollViewPanGestureRecognizer::touchesMoved_withEvent(const UITouchSet& touches,
                                                              UIEvent* event) {
    UIScrollView* scroll = scrollView();
    if (state() == UIGestureRecognizerStatePossible && scroll && !touches.empty()) {
        const CGPoint at = touches.front()->windowLocation();
        const CGFloat dx = at.x - _down.x, dy = at.y - _down.y;
        if (std::hypot(dx, dy) > kHysteresis) {
            const bool horizontal = std::abs(dx) >= std::abs(dy);
            // The longer component decides the axis and a tie counts as horizontal: (6, -8) is
            // vertical. Returning here keeps the base class from beginning the pan on this move.
            if (!(horizontal ? scroll->canScrollHorizontally() : scroll->canScrollVertically())) {
                setState(UIGestureRecognizerStateFailed);
                return;
            }
        }
    }
    UIPanGestureRecognizer::touchesMoved_withEvent(touches, event);
}

void UIScrollViewPanGestureRecognizer::reset() {
    UIPanGestureRecognizer::reset();
    // A finger that caught content past an end and lifted without dragging lets it go back.
    if (UIScrollView* scroll = scrollView()) scroll->settleAfterTouch();
}
