/*
 * Counts the touches that begin and end, and moves from Possible to Recognized or Failed. Each
 * handler acts only while the state is still Possible, so the first verdict stands until the
 * recogniser is reset.
 */
#include <UIKit/UITapGestureRecognizer.h>

#include <UIKit/UIView.h>

#include <cmath>

OBJC_IMPLEMENT(UITapGestureRecognizer)

void UITapGestureRecognizer::touchesBegan_withEvent(const UITouchSet& touches, UIEvent*) {
    if (state() != UIGestureRecognizerStatePossible) return;
    if (_touchesSeen == 0 && !touches.empty()) _start = touches.front()->windowLocation();
    _touchesSeen += static_cast<int64_t>(touches.size());
    if (_touchesSeen > _touchesRequired) setState(UIGestureRecognizerStateFailed);
}

void UITapGestureRecognizer::touchesMoved_withEvent(const UITouchSet& touches, UIEvent*) {
    if (state() != UIGestureRecognizerStatePossible) return;
    for (const Ref<UITouch>& t : touches) {
        const CGPoint p = t->windowLocation();
        // The limit itself is allowed: a move of (6, 8) is exactly 10 points and passes, while (8,
        // 8) is about 11.3 and fails.
        if (std::hypot(p.x - _start.x, p.y - _start.y) > kAllowableMovement) {
            setState(UIGestureRecognizerStateFailed);
            return;
        }
    }
}

void UITapGestureRecognizer::touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) {
    // The final position is checked for movement too, since it may differ from the last move; that
    // can fail the tap, hence the state test after it.
    touchesMoved_withEvent(touches, event);
    if (state() != UIGestureRecognizerStatePossible) return;
    UIView* v = view();
    for (const Ref<UITouch>& t : touches) {
        if (!v || !v->pointInside_withEvent(t->locationInView(v), event)) {
            setState(UIGestureRecognizerStateFailed);
            return;
        }
    }
    _touchesEnded += static_cast<int64_t>(touches.size());
    // Fingers may lift in separate events, so the state stays Possible until enough have ended.
    if (_touchesEnded < _touchesRequired) return;
    if (touches.empty() || touches.front()->tapCount() < _tapsRequired) return;
    setState(UIGestureRecognizerStateRecognized);
}

void UITapGestureRecognizer::touchesCancelled_withEvent(const UITouchSet&, UIEvent*) {
    if (state() == UIGestureRecognizerStatePossible) setState(UIGestureRecognizerStateFailed);
}

void UITapGestureRecognizer::reset() {
    // _start needs no clearing: a zero _touchesSeen makes the next touch overwrite it.
    _touchesSeen = 0;
    _touchesEnded = 0;
}
