/*
 * Registers the four touch methods under their selectors and gives each a default that resends the
 * same message, with the same touches and event, to nextResponder(). A touch thus climbs one
 * object at a time until a class overrides the method without calling the default.
 */
#include <UIKit/UIResponder.h>

#include <objc/message.h>

OBJC_IMPLEMENT_WITH_METHODS(UIResponder)

void UIResponder::objcMethods(Class cls) {
    // A pointer to a virtual member dispatches virtually, so the message reaches a C++ override
    // without the subclass registering it again.
    objc::addMethod<&UIResponder::touchesBegan_withEvent>(cls, "touchesBegan:withEvent:");
    objc::addMethod<&UIResponder::touchesMoved_withEvent>(cls, "touchesMoved:withEvent:");
    objc::addMethod<&UIResponder::touchesEnded_withEvent>(cls, "touchesEnded:withEvent:");
    objc::addMethod<&UIResponder::touchesCancelled_withEvent>(cls, "touchesCancelled:withEvent:");
}

// Each default hands the touches on up the chain, through the runtime so a hook further up
// sees them.
void UIResponder::touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) {
    objc_msgSend<void>(nextResponder(), SELECTOR("touchesBegan:withEvent:"), touches, event);
}
void UIResponder::touchesMoved_withEvent(const UITouchSet& touches, UIEvent* event) {
    objc_msgSend<void>(nextResponder(), SELECTOR("touchesMoved:withEvent:"), touches, event);
}
void UIResponder::touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) {
    objc_msgSend<void>(nextResponder(), SELECTOR("touchesEnded:withEvent:"), touches, event);
}
void UIResponder::touchesCancelled_withEvent(const UITouchSet& touches, UIEvent* event) {
    objc_msgSend<void>(nextResponder(), SELECTOR("touchesCancelled:withEvent:"), touches, event);
}
