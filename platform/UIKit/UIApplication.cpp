/*
 * Serves as the shared end of the responder chain: it forwards touch events to a window and sends
 * actions to a receiver. Both deliveries go through objc_msgSend, so the receiver's method is
 * looked up by selector at run time.
 */
#include <UIKit/UIApplication.h>

#include <QuartzCore/CAAnimationClock.h>
#include <UIKit/UIPresentationController.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>

#include <cstring>

OBJC_IMPLEMENT_WITH_METHODS(UIApplication)

void UIApplication::objcMethods(Class cls) {
    objc::addMethod<&UIApplication::sendAction_to_from_forEvent>(cls,
                                                                 "sendAction:to:from:forEvent:");
    objc::addMethod<&UIApplication::sendEvent>(cls, "sendEvent:");
}

UIApplication* UIApplication::sharedApplication() {
    // The initialiser runs once, on the first call; detach() gives up the Ref without releasing,
    // so the object is never freed.
    static UIApplication* const app = [] {
        Ref<UIApplication> made = UIApplication::alloc();
        made->init();
        return made.detach();
    }();
    return app;
}

namespace {

// Counts the selector's arguments by its colons: "action:forEvent:" gives 2.
int argumentCount(SEL action) {
    int colons = 0;
    for (const char* p = sel_getName(action); *p; ++p)
        colons += *p == ':';
    return colons;
}

} // namespace

bool UIApplication::sendAction_to_from_forEvent(SEL action, id target, id sender, UIEvent* event) {
    if (!action) return false;
    // The strong reference keeps the receiver alive while its action runs, even if the action
    // drops the last other one.
    Ref<NSObject> receiver(target);
    if (!receiver) {
        // With no target, a sender that is null or not a responder leaves nothing to walk, and the
        // result is false.
        UIResponder* r = sender && sender->isKindOfClass(UIResponder::objcClass())
                             ? static_cast<UIResponder*>(sender)
                             : nullptr;
        for (; r; r = r->nextResponder()) {
            if (r->respondsToSelector(action)) {
                receiver = r;
                break;
            }
        }
        if (!receiver) return false;
    }
    switch (argumentCount(action)) {
    case 0:
        objc_msgSend<void>(receiver, action);
        break;
    case 1:
        objc_msgSend<void>(receiver, action, sender);
        break;
    default:
        objc_msgSend<void>(receiver, action, sender, event);
        break;
    }
    return true;
}

void UIApplication::sendEvent(UIEvent* event) {
    if (!event || event->allTouches().empty()) return;
    Ref<UIWindow> window(event->allTouches().front()->window());
    if (window) objc_msgSend<void>(window.get(), SELECTOR("sendEvent:"), event);
}

bool UIApplication::isAnimatingOrTransitioning() const {
    return CAAnimationClock::hasRunningAnimations() ||
           UIPresentationController::isAnyTransitionRunning();
}
