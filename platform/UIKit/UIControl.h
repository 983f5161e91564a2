// UIControl: a view that turns touches into target-action messages for control events.
//
// A touch that begins in an enabled control highlights it and sends TouchDown; moving keeps it
// highlighted while the finger is within kTouchSlop points of the bounds (DragInside /
// DragOutside); lifting sends TouchUpInside within that area, TouchUpOutside beyond it; a
// cancelled touch sends TouchCancel. Each action goes out through UIApplication's
// sendAction:to:from:forEvent: (via "sendAction:to:forEvent:"), so a nil target reaches the
// first responder up the chain that implements it. A disabled control takes no part: its touches
// go up the responder chain as a plain view's do. An enabled control refuses single-tap
// recognisers of its ancestors ("gestureRecognizerShouldBegin:"), so a tap on it is its own.
// Targets are weak. Main thread only.
#pragma once

#include <UIKit/UIView.h>

#include <cstdint>
#include <vector>

using UIControlEvents = uint64_t;
inline constexpr UIControlEvents UIControlEventTouchDown = 1 << 0;
inline constexpr UIControlEvents UIControlEventTouchDownRepeat = 1 << 1;
inline constexpr UIControlEvents UIControlEventTouchDragInside = 1 << 2;
inline constexpr UIControlEvents UIControlEventTouchDragOutside = 1 << 3;
inline constexpr UIControlEvents UIControlEventTouchDragEnter = 1 << 4;
inline constexpr UIControlEvents UIControlEventTouchDragExit = 1 << 5;
inline constexpr UIControlEvents UIControlEventTouchUpInside = 1 << 6;
inline constexpr UIControlEvents UIControlEventTouchUpOutside = 1 << 7;
inline constexpr UIControlEvents UIControlEventTouchCancel = 1 << 8;
inline constexpr UIControlEvents UIControlEventValueChanged = 1 << 12;
inline constexpr UIControlEvents UIControlEventPrimaryActionTriggered = 1 << 13;
inline constexpr UIControlEvents UIControlEventAllTouchEvents = 0x0FFF;
inline constexpr UIControlEvents UIControlEventAllEvents = 0xFFFFFFFF;

using UIControlState = uint64_t;
inline constexpr UIControlState UIControlStateNormal = 0;
inline constexpr UIControlState UIControlStateHighlighted = 1 << 0;
inline constexpr UIControlState UIControlStateDisabled = 1 << 1;
inline constexpr UIControlState UIControlStateSelected = 1 << 2;

class UIControl : public UIView {
    OBJC_CLASS_WITH_INIT(UIControl, UIView)

    // How far outside its bounds a finger may go and still count as inside, in points.
    static constexpr CGFloat kTouchSlop = 70;

    UIControl();
    ~UIControl() override;
    UIControl* init();

    // Adds the pair for each event in `events` (once per pair and event). A null action does
    // nothing; a nil target means the responder chain.
    void addTarget_action_forControlEvents(id target, SEL action, UIControlEvents events);
    // A null action removes every action of `target` for `events`.
    void removeTarget_action_forControlEvents(id target, SEL action, UIControlEvents events);
    // Sends every action registered for any of `events`, in the order added.
    void sendActionsForControlEvents(UIControlEvents events);
    // Registered as "sendAction:to:forEvent:": hands the action to UIApplication.
    virtual void sendAction_to_forEvent(SEL action, id target, UIEvent* event);
    // The targets for all events (nil targets included once as nil), in the order added.
    std::vector<id> allTargets() const;
    UIControlEvents allControlEvents() const;

    bool enabled() const { return _enabled; }
    bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled);
    bool highlighted() const { return _highlighted; }
    bool isHighlighted() const { return _highlighted; }
    virtual void setHighlighted(bool highlighted);
    bool selected() const { return _selected; }
    bool isSelected() const { return _selected; }
    virtual void setSelected(bool selected);
    bool isTracking() const { return _tracking; }
    bool isTouchInside() const { return _touchInside; }
    // Normal, Highlighted, Disabled, Selected combined.
    UIControlState state() const;
    // Registered as "stateDidChange"; subclasses restyle themselves here. The default: nothing.
    virtual void stateDidChange() {}

    void touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled_withEvent(const UITouchSet& touches, UIEvent* event) override;
    bool gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer) override;

protected:
    // Called on TouchUpInside, before its actions go out: a switch flips here.
    virtual void touchUpInside() {}

private:
    struct Action {
        Weak<NSObject> target;
        bool nilTarget;
        SEL action;
        UIControlEvents events;
    };
    void sendActionsForEvents(UIControlEvents events, UIEvent* event);
    bool isInside(const UITouch* touch) const;

    std::vector<Action> _actions;
    bool _enabled = true;
    bool _highlighted = false;
    bool _selected = false;
    bool _tracking = false;
    bool _touchInside = false;
};
