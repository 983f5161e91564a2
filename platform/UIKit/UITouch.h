// UITouch: one finger on the screen. Whoever makes touches (the host's touch delivery) sets the
// window, location, phase and time and hands them to UIApplication::sendEvent; the window fills
// in the view that was hit, the gesture recognisers that see the touch and the tap count. Main
// thread only.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <objc/NSObject.h>
#include <objc/Weak.h>

#include <cstdint>
#include <vector>

class UIGestureRecognizer;
class UIView;
class UIWindow;

enum UITouchPhase : int64_t {
    UITouchPhaseBegan = 0,
    UITouchPhaseMoved = 1,
    UITouchPhaseStationary = 2,
    UITouchPhaseEnded = 3,
    UITouchPhaseCancelled = 4,
};

class UITouch : public NSObject {
    OBJC_CLASS(UITouch, NSObject)

    UITouch();
    ~UITouch() override;

    UITouchPhase phase() const { return _phase; }
    void setPhase(UITouchPhase phase) { _phase = phase; }
    int64_t tapCount() const { return _tapCount; }
    void setTapCount(int64_t count) { _tapCount = count; }
    double timestamp() const { return _timestamp; }
    void setTimestamp(double seconds) { _timestamp = seconds; }

    // The view the touch began in and its window (weak).
    UIView* view() const;
    void setView(UIView* view);
    UIWindow* window() const;
    void setWindow(UIWindow* window);

    // Where the touch is, in the window's coordinates.
    CGPoint windowLocation() const { return _windowLocation; }
    void setWindowLocation(CGPoint location) { _windowLocation = location; }
    // The location in `view`'s coordinates (nil: the window's).
    CGPoint locationInView(UIView* view) const;
    // Where the touch was at the previous phase, in `view`'s coordinates.
    CGPoint previousLocationInView(UIView* view) const;
    void setPreviousWindowLocation(CGPoint location) { _previousWindowLocation = location; }

    // The recognisers that receive this touch, from the hit view up to the window, as the window
    // collected them when the touch began.
    const std::vector<Ref<UIGestureRecognizer>>& gestureRecognizers() const {
        return _gestureRecognizers;
    }

private:
    friend class UIWindow;

    std::vector<Ref<UIGestureRecognizer>> _gestureRecognizers;
    // The hit view got touchesBegan, and still gets this touch's phases (a recogniser that
    // cancels touches in view clears it).
    bool _viewGotBegan = false;
    bool _deliversToView = true;
    CGPoint _previousWindowLocation;
    UITouchPhase _phase = UITouchPhaseBegan;
    int64_t _tapCount = 1;
    double _timestamp = 0;
    Weak<UIView> _view;
    Weak<UIWindow> _window;
    CGPoint _windowLocation;
};

// Stands in for NSSet<UITouch*> in the touch methods; it encodes as an object.
using UITouchSet = std::vector<Ref<UITouch>>;
OBJC_ENCODE_STRUCT(UITouchSet, "@")
