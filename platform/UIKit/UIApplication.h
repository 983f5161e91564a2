// UIApplication: the app's one shared object, the end of the responder chain, where events enter
// and actions are sent.
//
// sendEvent hands a touch event to the window of its touches (UIWindow::sendEvent).
// sendAction_to_from_forEvent delivers a target-action message: to `target` when given, else to
// the first responder up the chain from `sender` (a view, its controller when it is the
// controller's root view, the superview ..., the window, this application) that responds to the
// selector. The selector's form says what it gets: "action" nothing, "action:" the sender,
// "action:forEvent:" the sender and the event; all through objc_msgSend. Main thread only.
#pragma once

#include <UIKit/UIResponder.h>

class UIApplication : public UIResponder {
    OBJC_CLASS(UIApplication, UIResponder)

    // Never nil; lives until the process ends.
    static UIApplication* sharedApplication();

    // Registered as "sendAction:to:from:forEvent:". True when some object got the action; false
    // for a null action or when nothing on the chain responds.
    virtual bool sendAction_to_from_forEvent(SEL action, id target, id sender, UIEvent* event);

    // Registered as "sendEvent:".
    virtual void sendEvent(UIEvent* event);

    // True while the screen is still changing by itself: an animation is attached to a layer, an
    // animation's completion waits, or a presentation or dismissal is under way. What a host
    // waits on before it says it is idle.
    bool isAnimatingOrTransitioning() const;
};
