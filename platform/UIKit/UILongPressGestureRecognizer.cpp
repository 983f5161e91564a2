/*
 * Recognises a press held in place, checked by a display link. touchesBegan records place and time
 * and starts the link; checkHeld begins the gesture once the duration has passed. Before that,
 * straying, a second finger or an early lift fails it; afterwards moves report Changed until the
 * touches end or are cancelled. Each way out of the wait goes through stopWaiting.
 */
#include <UIKit/UILongPressGestureRecognizer.h>

#include <QuartzCore/CADisplayLink.h>
#include <QuartzCore/CAMediaTiming.h>

#include <cmath>

OBJC_IMPLEMENT(UILongPressGestureRecognizer)

namespace {
// Frame steps summed one by one may fall a rounding error short of the duration.
constexpr double kDueTolerance = 1e-9;
} // namespace

UILongPressGestureRecognizer::UILongPressGestureRecognizer() = default;

UILongPressGestureRecognizer::~UILongPressGestureRecognizer() {
    stopWaiting();
}

void UILongPressGestureRecognizer::setMinimumPressDuration(double seconds) {
    // NaN, infinite and negative durations become 0, which begins at touch down.
    _minimumPressDuration = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

void UILongPressGestureRecognizer::touchesBegan_withEvent(const UITouchSet& touches, UIEvent*) {
    if (state() != UIGestureRecognizerStatePossible || touches.empty()) return;
    // Counts the tracked touches, so a second finger fails the press whether it lands with the
    // first or during the wait.
    if (trackedTouches().size() > 1) {
        stopWaiting();
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    _start = touches.front()->windowLocation();
    _downTime = CACurrentMediaTime();
    stopWaiting();
    // The link holds only a weak way back: a recogniser let go of while waiting stops the wait.
    Weak<UILongPressGestureRecognizer> weakSelf(this);
    _wait = CADisplayLink::displayLinkWithHandler([weakSelf](CADisplayLink*) {
        if (Ref<UILongPressGestureRecognizer> self = weakSelf.lock()) self->checkHeld();
    });
    _wait->addToRunLoop();
    // A duration of 0 begins with the touch.
    checkHeld();
}

void UILongPressGestureRecognizer::checkHeld() {
    // Also ends the wait if the recogniser has been taken off its view.
    if (state() != UIGestureRecognizerStatePossible || trackedTouches().empty() || !view()) {
        stopWaiting();
        return;
    }
    // With a duration of 0.5, an elapsed 0.4999999999 is already due rather than one frame late.
    if (CACurrentMediaTime() - _downTime < _minimumPressDuration - kDueTolerance) return;
    stopWaiting();
    setState(UIGestureRecognizerStateBegan);
    claimTrackedTouches();
}

void UILongPressGestureRecognizer::touchesMoved_withEvent(const UITouchSet& touches, UIEvent*) {
    const UIGestureRecognizerState s = state();
    // Once begun, the press may travel any distance.
    if (s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateChanged) {
        setState(UIGestureRecognizerStateChanged);
        return;
    }
    if (s != UIGestureRecognizerStatePossible) return;
    for (const Ref<UITouch>& t : touches) {
        const CGPoint p = t->windowLocation();
        // Straight-line distance from the start, not path length: 6 across and 8 down count as 10.
        if (std::hypot(p.x - _start.x, p.y - _start.y) > _allowableMovement) {
            stopWaiting();
            setState(UIGestureRecognizerStateFailed);
            return;
        }
    }
}

void UILongPressGestureRecognizer::touchesEnded_withEvent(const UITouchSet&, UIEvent*) {
    const UIGestureRecognizerState s = state();
    stopWaiting();
    if (s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateEnded);
    else if (s == UIGestureRecognizerStatePossible)
        setState(UIGestureRecognizerStateFailed);
}

void UILongPressGestureRecognizer::touchesCancelled_withEvent(const UITouchSet&, UIEvent*) {
    const UIGestureRecognizerState s = state();
    stopWaiting();
    if (s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateCancelled);
    else if (s == UIGestureRecognizerStatePossible)
        setState(UIGestureRecognizerStateFailed);
}

void UILongPressGestureRecognizer::reset() {
    stopWaiting();
}

void UILongPressGestureRecognizer::stopWaiting() {
    // Repeated calls do nothing. The link is invalidated before it is dropped, since the run loop
    // would otherwise keep firing it.
    if (!_wait) return;
    _wait->invalidate();
    _wait = nullptr;
}
