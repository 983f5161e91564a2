// UIScrollViewPanGestureRecognizer: the pan a scroll view drags its content with.
//
// A pan (UIPanGestureRecognizer) that also stops the scroll view's motion when a finger goes
// down on it (and lets it settle again after the gesture, UIScrollView::settleAfterTouch), and
// fails when the drag's main direction is one the scroll view cannot scroll in
// (content no larger than the bounds on that axis), so a horizontal pager leaves a vertical drag
// to the recognisers around it (a sheet's swipe-down) and a vertical list leaves an edge swipe to
// its navigation controller. Made and added by UIScrollView; main thread only.
#pragma once

#include <UIKit/UIPanGestureRecognizer.h>

class UIScrollView;

class UIScrollViewPanGestureRecognizer : public UIPanGestureRecognizer {
    OBJC_CLASS(UIScrollViewPanGestureRecognizer, UIPanGestureRecognizer)

    void touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void reset() override;

private:
    UIScrollView* scrollView() const;
    CGPoint _down;
};
