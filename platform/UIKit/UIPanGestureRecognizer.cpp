/*
 * Tracks a touch in window coordinates, keeping its start, its current point and a short run of
 * timed samples, and drives the recognizer's state from them. Translation and velocity are worked
 * out on request and converted to the asked view's coordinates. touchesBegan starts the tracking
 * that moves and lifts depend on, and reset clears it.
 */
#include <UIKit/UIPanGestureRecognizer.h>

#include <UIKit/UIView.h>
#include <UIKit/UIWindow.h>

#include <cmath>

OBJC_IMPLEMENT(UIPanGestureRecognizer)

namespace {
// Velocity looks this far back on the clock.
constexpr double kVelocityWindow = 0.1;
} // namespace

// Converts the vector's two ends and subtracts, so the view's position cancels out and only its
// scale and rotation count: in a view scaled by 2, (10, 0) becomes (5, 0). With no view or no
// window the vector is returned unchanged.
CGPoint UIPanGestureRecognizer::vectorInView(CGPoint v, UIView* view) const {
    UIWindow* window = trackedTouches().empty() ? nullptr : trackedTouches().front()->window();
    if (!window && this->view()) window = this->view()->window();
    if (!view || !window) return v;
    const CGPoint a = window->convertPoint_toView({0, 0}, view);
    const CGPoint b = window->convertPoint_toView(v, view);
    return {b.x - a.x, b.y - a.y};
}

CGPoint UIPanGestureRecognizer::translationInView(UIView* view) const {
    if (!_tracking) return {0, 0};
    return vectorInView({_current.x - _start.x, _current.y - _start.y}, view);
}

void UIPanGestureRecognizer::setTranslation_inView(CGPoint translation, UIView* view) {
    // Back to window coordinates through the inverse of the view's mapping.
    const CGPoint unit = vectorInView({1, 0}, view);
    // The two converted unit vectors are the columns of the mapping. For a view scaled by 2 they
    // are (0.5, 0) and (0, 0.5), det is 0.25, and a translation of (10, 0) becomes 20 window
    // points. A mapping that cannot be inverted uses the translation as it is.
    const CGPoint unitY = vectorInView({0, 1}, view);
    const double det = unit.x * unitY.y - unitY.x * unit.y;
    CGPoint w = translation;
    if (std::abs(det) > 1e-12) {
        w = {(translation.x * unitY.y - unitY.x * translation.y) / det,
             (unit.x * translation.y - translation.x * unit.y) / det};
    }
    // Moves the start rather than storing an offset, so later moves add to the translation set
    // here.
    _start = {_current.x - w.x, _current.y - w.y};
}

CGPoint UIPanGestureRecognizer::velocityInView(UIView* view) const {
    if (_samples.size() < 2) return {0, 0};
    const Sample& first = _samples.front();
    const Sample& last = _samples.back();
    const double dt = last.time - first.time;
    // Samples with the same timestamp would divide by zero.
    if (!(dt > 0)) return {0, 0};
    return vectorInView({(last.point.x - first.point.x) / dt, (last.point.y - first.point.y) / dt},
                        view);
}

void UIPanGestureRecognizer::addSample(const UITouch* touch) {
    _current = touch->windowLocation();
    _samples.push_back({touch->timestamp(), _current});
    // Drops the oldest sample only while the next one is itself old enough to cover the window.
    // With times 0, 0.05, 0.12 and 0.16, the first goes and 0.05 to 0.16 remains. Two samples are
    // always kept once there are two.
    while (_samples.size() > 2 && _samples.back().time - _samples[1].time >= kVelocityWindow)
        _samples.pop_front();
}

void UIPanGestureRecognizer::touchesBegan_withEvent(const UITouchSet& touches, UIEvent*) {
    if (touches.empty()) return;
    // One touch too many fails a gesture that has not begun; one under way carries on.
    if (numberOfTouches() > _maximumTouches) {
        if (state() == UIGestureRecognizerStatePossible) setState(UIGestureRecognizerStateFailed);
        return;
    }
    if (_tracking) return;
    const UITouch* touch = touches.front();
    if (!acceptsStartAt(touch->windowLocation())) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    _tracking = true;
    _start = touch->windowLocation();
    _samples.clear();
    addSample(touch);
}

void UIPanGestureRecognizer::touchesMoved_withEvent(const UITouchSet& touches, UIEvent*) {
    if (!_tracking || touches.empty()) return;
    addSample(touches.front());
    switch (state()) {
    case UIGestureRecognizerStatePossible:
        // The distance must exceed 10: a move of (6, 8) is exactly 10 and does not begin. _start
        // stays put, so the first translation includes this distance.
        if (numberOfTouches() >= _minimumTouches &&
            std::hypot(_current.x - _start.x, _current.y - _start.y) > kHysteresis)
            setState(UIGestureRecognizerStateBegan);
        break;
    case UIGestureRecognizerStateBegan:
    case UIGestureRecognizerStateChanged:
        setState(UIGestureRecognizerStateChanged);
        break;
    default:
        break;
    }
}

void UIPanGestureRecognizer::touchesEnded_withEvent(const UITouchSet& touches, UIEvent*) {
    if (!_tracking || touches.empty()) return;
    // Recorded before the state changes, so Ended sees the final point, and a finger that rested
    // before lifting gives a low velocity.
    addSample(touches.front());
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateEnded);
    else if (state() == UIGestureRecognizerStatePossible)
        setState(UIGestureRecognizerStateFailed);
}

void UIPanGestureRecognizer::touchesCancelled_withEvent(const UITouchSet&, UIEvent*) {
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateCancelled);
    else if (state() == UIGestureRecognizerStatePossible)
        setState(UIGestureRecognizerStateFailed);
}

// Translation and velocity read as zero from here on, so they must be read before the reset.
void UIPanGestureRecognizer::reset() {
    _tracking = false;
    _samples.clear();
    _start = _current = {0, 0};
}
