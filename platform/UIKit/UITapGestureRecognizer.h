// UITapGestureRecognizer: recognises taps: a touch (numberOfTouchesRequired fingers, 1 by
// default) that ends inside the view without moving more than kAllowableMovement points from
// where it began, the touch's tap count reaching numberOfTapsRequired (1 by default). A touch
// that moves too far, ends outside, or more fingers than required, fails it. Discrete: the
// action is sent once, on recognition. Main thread only.
#pragma once

#include <UIKit/UIGestureRecognizer.h>

class UITapGestureRecognizer : public UIGestureRecognizer {
    OBJC_CLASS(UITapGestureRecognizer, UIGestureRecognizer)

    // The device's slop for a tap, in points.
    static constexpr CGFloat kAllowableMovement = 10;

    int64_t numberOfTapsRequired() const { return _tapsRequired; }
    // Values below 1 count as 1.
    void setNumberOfTapsRequired(int64_t taps) { _tapsRequired = taps < 1 ? 1 : taps; }
    int64_t numberOfTouchesRequired() const { return _touchesRequired; }
    void setNumberOfTouchesRequired(int64_t touches) {
        _touchesRequired = touches < 1 ? 1 : touches;
    }

    void touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void reset() override;

private:
    int64_t _tapsRequired = 1;
    int64_t _touchesRequired = 1;
    int64_t _touchesSeen = 0;
    int64_t _touchesEnded = 0;
    CGPoint _start;
};
