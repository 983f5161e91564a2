// UILongPressGestureRecognizer: recognises a finger held still. It begins once a touch has been
// down minimumPressDuration seconds of the clock (0.5 by default) without moving more than
// allowableMovement points (10) from where it went down, changes with every move after that and
// ends when the finger lifts (cancelled with the touch). A touch that lifts or strays before the
// time fails it, as does a second finger. Continuous.
//
// The wait is counted on the clock by a display link (QuartzCore/CADisplayLink.h) that runs only
// while a touch is held and undecided, so it begins on the first frame at or after the duration.
// Beginning from the clock, it takes the touch from the other recognisers and from the hit view at
// once (UIGestureRecognizer::claimTrackedTouches), as the device does: a row under the finger is
// no longer highlighted and is not selected when the finger lifts. Main thread only.
#pragma once

#include <UIKit/UIGestureRecognizer.h>

class CADisplayLink;

class UILongPressGestureRecognizer : public UIGestureRecognizer {
    OBJC_CLASS(UILongPressGestureRecognizer, UIGestureRecognizer)

    static constexpr double kDefaultMinimumPressDuration = 0.5;
    static constexpr CGFloat kDefaultAllowableMovement = 10;

    UILongPressGestureRecognizer();
    ~UILongPressGestureRecognizer() override;

    double minimumPressDuration() const { return _minimumPressDuration; }
    // Negative or not finite counts as 0.
    void setMinimumPressDuration(double seconds);
    CGFloat allowableMovement() const { return _allowableMovement; }
    void setAllowableMovement(CGFloat points) { _allowableMovement = points; }

    void touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void reset() override;

private:
    // From the display link: begins once the finger has been held long enough.
    void checkHeld();
    void stopWaiting();

    double _minimumPressDuration = kDefaultMinimumPressDuration;
    CGFloat _allowableMovement = kDefaultAllowableMovement;
    double _downTime = 0;
    CGPoint _start;
    Ref<CADisplayLink> _wait;
};
