/*
 * Keeps a pressed flag, shown as the view's alpha, from the touch callbacks; an end with no began
 * before it runs nothing.
 */
#include "ZVTappableView.h"

OBJC_IMPLEMENT(ZVTappableView)

namespace {

constexpr double kPressedAlpha = 0.6;

} // namespace

ZVTappableView* ZVTappableView::initWithFrame(CGRect frame) {
    return static_cast<ZVTappableView*>(UIView::initWithFrame(frame));
}

void ZVTappableView::setPressed(bool pressed) {
    if (pressed == _pressed) return;
    _pressed = pressed;
    setAlpha(pressed ? kPressedAlpha : 1.0);
}

void ZVTappableView::touchesBegan_withEvent(const UITouchSet&, UIEvent*) {
    setPressed(true);
}

void ZVTappableView::touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) {
    // Read before the flag is cleared; the dimming is undone before the action runs.
    const bool wasPressed = _pressed;
    setPressed(false);
    if (!wasPressed || touches.empty() || !touches.front()) return;
    if (!pointInside_withEvent(touches.front()->locationInView(this), event)) return;
    // The action may release this view, for example by rebuilding the rows.
    Ref<ZVTappableView> protector(this);
    if (_action) _action();
}

void ZVTappableView::touchesCancelled_withEvent(const UITouchSet&, UIEvent*) {
    setPressed(false);
}
