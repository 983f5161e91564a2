// UITouch: one finger on the screen. Touch delivery fills these in; until then they carry a
// location in the window, a phase and the view that was hit. Main thread only.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <objc/NSObject.h>
#include <objc/Weak.h>

#include <cstdint>
#include <vector>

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

private:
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
