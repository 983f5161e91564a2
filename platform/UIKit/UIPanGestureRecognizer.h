// UIPanGestureRecognizer: recognises a drag: it begins once a touch has moved more than
// kHysteresis points from where it went down, changes with every move after that and ends when
// the touch lifts (cancelled if the touch is cancelled). A touch that lifts before moving that far
// fails it. Continuous: actions go out on Began, each Changed, and Ended or Cancelled.
//
// translationInView is the finger's movement since it went down (or since setTranslation), in
// the given view's coordinates; velocityInView is its speed in points per second over the
// last 100 ms of the clock (QuartzCore/CAMediaTiming.h, from the touches' timestamps). Main
// thread only.
#pragma once

#include <UIKit/UIGestureRecognizer.h>

#include <deque>

class UIPanGestureRecognizer : public UIGestureRecognizer {
    OBJC_CLASS(UIPanGestureRecognizer, UIGestureRecognizer)

    static constexpr CGFloat kHysteresis = 10;

    int64_t minimumNumberOfTouches() const { return _minimumTouches; }
    void setMinimumNumberOfTouches(int64_t n) { _minimumTouches = n < 1 ? 1 : n; }
    int64_t maximumNumberOfTouches() const { return _maximumTouches; }
    void setMaximumNumberOfTouches(int64_t n) { _maximumTouches = n < 1 ? 1 : n; }

    // In `view`'s coordinates (nil: the window's); zero outside a gesture.
    CGPoint translationInView(UIView* view) const;
    void setTranslation_inView(CGPoint translation, UIView* view);
    CGPoint velocityInView(UIView* view) const;

    void touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void reset() override;

protected:
    // Whether a gesture may begin with a touch that went down at `windowPoint`; subclasses
    // (edge pans) narrow it. The default: anywhere.
    virtual bool acceptsStartAt(CGPoint windowPoint) const { return true; }

private:
    struct Sample {
        double time;
        CGPoint point;
    };
    void addSample(const UITouch* touch);
    // A vector in window coordinates, in `view`'s.
    CGPoint vectorInView(CGPoint windowVector, UIView* view) const;

    int64_t _minimumTouches = 1;
    int64_t _maximumTouches = INT64_MAX;
    bool _tracking = false;
    CGPoint _start;
    CGPoint _current;
    std::deque<Sample> _samples;
};
