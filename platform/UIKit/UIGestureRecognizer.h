// UIGestureRecognizer: watches the touches of a view (and of its subviews) and, when they make the
// gesture it stands for, sends its action to each of its targets.
//
// The window hands every touch that begins in the view's subtree to the view's recognisers
// (through objc_msgSend, "touchesBegan:withEvent:" and the rest) before the hit view gets it.
// A subclass decides from those calls, setting `state`: a discrete gesture (tap) goes from
// Possible to Recognized (Ended) or Failed; a continuous one (pan) to Began, Changed... and
// Ended or Cancelled. Each of Began, Changed, Ended and Cancelled sends the action to every
// target, through objc_msgSend: "action" with nothing, "action:" with the recogniser. Before
// leaving Possible the hit view is asked "gestureRecognizerShouldBegin:" (a control refuses
// taps of its ancestors, as on the device); a refusal means Failed. When one recogniser
// recognises, the other recognisers of the touch that are still Possible fail (those after it in
// the order, the hit view's first, never see the move that made it recognise), and with
// cancelsTouchesInView (the default) the hit view gets touchesCancelled:withEvent: and no more of
// the touch. After the last touch ends, a recogniser in an end state is reset to Possible and
// sent "reset". Targets are weak; the recogniser's view is weak. A delegate (weak, optional) is
// asked "gestureRecognizerShouldBegin:" (bool (UIGestureRecognizer*)) after the hit view, when it
// implements it; a refusal also means Failed. Main thread only.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <UIKit/UIEvent.h>
#include <UIKit/UITouch.h>
#include <objc/NSObject.h>
#include <objc/Ref.h>
#include <objc/Weak.h>

#include <cstdint>
#include <utility>
#include <vector>

class UIView;

enum UIGestureRecognizerState : int64_t {
    UIGestureRecognizerStatePossible = 0,
    UIGestureRecognizerStateBegan = 1,
    UIGestureRecognizerStateChanged = 2,
    UIGestureRecognizerStateEnded = 3,
    UIGestureRecognizerStateCancelled = 4,
    UIGestureRecognizerStateFailed = 5,
    UIGestureRecognizerStateRecognized = UIGestureRecognizerStateEnded,
};

class UIGestureRecognizer : public NSObject {
    OBJC_CLASS_WITH_INIT(UIGestureRecognizer, NSObject)

    UIGestureRecognizer();
    ~UIGestureRecognizer() override;

    // Registered as "initWithTarget:action:". A nil target or null action adds no target.
    virtual UIGestureRecognizer* initWithTarget_action(id target, SEL action);
    UIGestureRecognizer* init();

    // The same pair is added once.
    void addTarget_action(id target, SEL action);
    // A nil target removes every target's pairs with `action`; a null action every pair of
    // `target`.
    void removeTarget_action(id target, SEL action);

    UIGestureRecognizerState state() const { return _state; }
    // For subclasses, from their touch methods: moves to `state` and sends the actions (see
    // above). Changed sends them every time it is set.
    void setState(UIGestureRecognizerState state);

    UIView* view() const;
    bool enabled() const { return _enabled; }
    bool isEnabled() const { return _enabled; }
    // Disabling a recogniser in the middle of a gesture cancels it (or fails it while Possible).
    void setEnabled(bool enabled);
    NSObject* delegate() const { return _delegate.get(); }
    void setDelegate(NSObject* delegate) { _delegate = delegate; }
    bool cancelsTouchesInView() const { return _cancelsTouchesInView; }
    void setCancelsTouchesInView(bool cancels) { _cancelsTouchesInView = cancels; }

    // The centroid of the touches being tracked (the last one's place after they ended), in
    // `view`'s coordinates (nil: the window's).
    CGPoint locationInView(UIView* view) const;
    int64_t numberOfTouches() const { return static_cast<int64_t>(_touches.size()); }

    // Registered under their selectors; the defaults do nothing. The window keeps the tracked
    // touches itself, so overrides need not call these.
    virtual void touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) {}
    virtual void touchesMoved_withEvent(const UITouchSet& touches, UIEvent* event) {}
    virtual void touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) {}
    virtual void touchesCancelled_withEvent(const UITouchSet& touches, UIEvent* event) {}
    // Registered as "reset": clears a subclass's gesture state; sent after the gesture.
    virtual void reset() {}

    // True from the moment it left Possible for Began or Ended until it is reset.
    bool hasRecognized() const { return _recognized; }

    std::string description() const override;

protected:
    // The touches tracked now, in the order they began.
    const std::vector<Ref<UITouch>>& trackedTouches() const { return _touches; }
    // For a subclass that recognised from the clock, between touch events: takes its touches
    // from the other recognisers and from the hit view, as recognising on a touch does.
    void claimTrackedTouches();

private:
    friend class UIView;
    friend class UIWindow;

    void setView(UIView* view);
    void sendActions();
    // Window side: a touch joins or leaves, and the end of a gesture.
    void beginTracking(UITouch* touch);
    void endTracking(UITouch* touch);
    void resetIfDone();
    bool isInEndState() const;

    UIGestureRecognizerState _state = UIGestureRecognizerStatePossible;
    bool _enabled = true;
    bool _cancelsTouchesInView = true;
    bool _recognized = false;
    Weak<UIView> _view;
    Weak<NSObject> _delegate;
    std::vector<std::pair<Weak<NSObject>, SEL>> _targets;
    std::vector<Ref<UITouch>> _touches;
    CGPoint _lastWindowLocation;
    Weak<UIWindow> _lastWindow;
};
