/*
 * Turns touches on a control into action messages and keeps the state flags that go with them. A
 * touch handler updates the flags, then the highlight, and then calls sendActionsForEvents, which
 * picks the registered entries by their event bits. _tracking ties one touch sequence together:
 * touchesBegan sets it, and lifting, cancelling or disabling clears it. Without it, the later
 * handlers pass their touches on to UIView. Actions and state changes go out as Objective-C
 * messages and can run outside code, so the touch handlers keep the control alive until they
 * return.
 */
#include <UIKit/UIControl.h>

#include <UIKit/UIApplication.h>
#include <UIKit/UITapGestureRecognizer.h>
#include <objc/message.h>

#include <algorithm>

OBJC_IMPLEMENT_WITH_METHODS(UIControl)

void UIControl::objcMethods(Class cls) {
    objc::addMethod<&UIControl::sendAction_to_forEvent>(cls, "sendAction:to:forEvent:");
    objc::addMethod<&UIControl::stateDidChange>(cls, "stateDidChange");
}

UIControl::UIControl() = default;
UIControl::~UIControl() = default;

UIControl* UIControl::init() {
    return static_cast<UIControl*>(UIView::init());
}

void UIControl::addTarget_action_forControlEvents(id target, SEL action, UIControlEvents events) {
    if (!action || !events) return;
    for (Action& a : _actions) {
        // A weak target that has gone reads as null, just like a nil target, and the flag tells
        // them apart. Without it, adding a nil target could be merged into a dead entry and never
        // be sent.
        if (a.action == action && a.nilTarget == !target && (!target || a.target.get() == target)) {
            // Merging keeps the entry's place in the order: TouchDown (1) and later TouchUpInside
            // (64) make one entry with 65.
            a.events |= events;
            return;
        }
    }
    _actions.push_back({Weak<NSObject>(target), !target, action, events});
}

void UIControl::removeTarget_action_forControlEvents(id target, SEL action,
                                                     UIControlEvents events) {
    for (Action& a : _actions) {
        const bool sameTarget = !target ? a.nilTarget : a.target.get() == target;
        // Only the given bits are cleared: 65 without 64 leaves 1, and the entry stays. Entries
        // with no bits left are erased afterwards.
        if (sameTarget && (!action || a.action == action)) a.events &= ~events;
    }
    std::erase_if(_actions, [](const Action& a) { return a.events == 0; });
}

void UIControl::sendActionsForControlEvents(UIControlEvents events) {
    sendActionsForEvents(events, nullptr);
}

void UIControl::sendActionsForEvents(UIControlEvents events, UIEvent* event) {
    Ref<UIControl> protector(this);
    // An action may add or remove targets, which would invalidate a loop over _actions itself.
    // With the copy, an entry removed meanwhile still gets its message in this round.
    const std::vector<Action> actions = _actions;
    for (const Action& a : actions) {
        // Several matching bits still give one message per entry.
        if (!(a.events & events)) continue;
        Ref<NSObject> target = a.target.lock();
        // A target that went away is not the responder chain: its action is dropped.
        if (!target && !a.nilTarget) continue;
        objc_msgSend<void>(this, SELECTOR("sendAction:to:forEvent:"), a.action, target.get(),
                           event);
    }
}

void UIControl::sendAction_to_forEvent(SEL action, id target, UIEvent* event) {
    objc_msgSend<bool>(UIApplication::sharedApplication(), SELECTOR("sendAction:to:from:forEvent:"),
                       action, target, static_cast<id>(this), event);
}

std::vector<id> UIControl::allTargets() const {
    std::vector<id> targets;
    for (const Action& a : _actions) {
        // Entries whose target has gone are skipped, while a nil target is listed as null.
        id t = a.nilTarget ? nullptr : a.target.get();
        if (!a.nilTarget && !t) continue;
        if (std::find(targets.begin(), targets.end(), t) == targets.end()) targets.push_back(t);
    }
    return targets;
}

UIControlEvents UIControl::allControlEvents() const {
    UIControlEvents all = 0;
    for (const Action& a : _actions)
        all |= a.events;
    return all;
}

void UIControl::setEnabled(bool enabled) {
    if (enabled == _enabled) return;
    _enabled = enabled;
    if (!enabled) {
        // Written directly instead of through setHighlighted, so disabling sends a single
        // stateDidChange. A touch in progress ends here without a TouchCancel, as the later
        // handlers find _tracking false.
        _highlighted = false;
        _tracking = false;
    }
    objc_msgSend<void>(this, SELECTOR("stateDidChange"));
}

void UIControl::setHighlighted(bool highlighted) {
    // Each move of a finger sets the highlight again; this keeps stateDidChange to real changes.
    if (highlighted == _highlighted) return;
    _highlighted = highlighted;
    objc_msgSend<void>(this, SELECTOR("stateDidChange"));
}

void UIControl::setSelected(bool selected) {
    if (selected == _selected) return;
    _selected = selected;
    objc_msgSend<void>(this, SELECTOR("stateDidChange"));
}

// Flags add up: a disabled, selected control gives 2 | 4 = 6.
UIControlState UIControl::state() const {
    UIControlState s = UIControlStateNormal;
    if (_highlighted) s |= UIControlStateHighlighted;
    if (!_enabled) s |= UIControlStateDisabled;
    if (_selected) s |= UIControlStateSelected;
    return s;
}

bool UIControl::isInside(const UITouch* touch) const {
    const CGPoint p = touch->locationInView(const_cast<UIControl*>(this));
    // The negative inset enlarges the bounds: a 100 x 40 control at the origin accepts x from -70
    // to 170 and y from -70 to 110.
    return CGRectContainsPoint(CGRectInset(bounds(), -kTouchSlop, -kTouchSlop), p);
}

void UIControl::touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) {
    if (!_enabled || touches.empty()) {
        UIView::touchesBegan_withEvent(touches, event);
        return;
    }
    Ref<UIControl> protector(this);
    _tracking = true;
    _touchInside = true;
    setHighlighted(true);
    UIControlEvents events = UIControlEventTouchDown;
    // A repeated tap sends both bits in one pass, so an entry registered for both gets one
    // message.
    if (touches.front()->tapCount() > 1) events |= UIControlEventTouchDownRepeat;
    sendActionsForEvents(events, event);
}

void UIControl::touchesMoved_withEvent(const UITouchSet& touches, UIEvent* event) {
    if (!_tracking || touches.empty()) {
        UIView::touchesMoved_withEvent(touches, event);
        return;
    }
    Ref<UIControl> protector(this);
    const bool inside = isInside(touches.front());
    UIControlEvents events =
        inside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside;
    // Compared with the previous position before that is overwritten. Leaving the area gives
    // DragOutside with DragExit, 8 | 32 = 40.
    if (inside != _touchInside)
        events |= inside ? UIControlEventTouchDragEnter : UIControlEventTouchDragExit;
    _touchInside = inside;
    setHighlighted(inside);
    sendActionsForEvents(events, event);
}

void UIControl::touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) {
    if (!_tracking || touches.empty()) {
        UIView::touchesEnded_withEvent(touches, event);
        return;
    }
    Ref<UIControl> protector(this);
    const bool inside = isInside(touches.front());
    // Cleared before anything is sent, so an action already sees the control as no longer
    // tracking.
    _tracking = false;
    _touchInside = inside;
    setHighlighted(false);
    if (inside) {
        // Comes before the actions so that they read the value a subclass has just changed.
        touchUpInside();
        sendActionsForEvents(UIControlEventTouchUpInside, event);
    } else {
        sendActionsForEvents(UIControlEventTouchUpOutside, event);
    }
}

void UIControl::touchesCancelled_withEvent(const UITouchSet& touches, UIEvent* event) {
    // Unlike the other handlers this one accepts an empty set, as it reads no touch.
    if (!_tracking) {
        UIView::touchesCancelled_withEvent(touches, event);
        return;
    }
    Ref<UIControl> protector(this);
    _tracking = false;
    setHighlighted(false);
    sendActionsForEvents(UIControlEventTouchCancel, event);
}

bool UIControl::gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer) {
    // Refuses just the one-finger single tap of another view. The control's own recognisers,
    // double taps and other kinds may begin, and a disabled control refuses none. The class check
    // must come before the cast below.
    if (_enabled && recognizer && recognizer->view() != this &&
        recognizer->isKindOfClass(UITapGestureRecognizer::objcClass())) {
        auto* tap = static_cast<UITapGestureRecognizer*>(recognizer);
        if (tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1) return false;
    }
    return true;
}
