/*
 * Builds a UITouch and drives it through its phases, handing the application one UIEvent for each.
 * The phase stored in the touch is what tells whether it is still running; this code keeps no
 * other state. A touch from begin() goes to move() as often as needed and then to end() or
 * cancel(), after which further calls return without sending.
 */
#include <HostKit/TouchDelivery.h>

#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIApplication.h>
#include <UIKit/UIEvent.h>
#include <UIKit/UITouch.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>

namespace {

bool isOver(const UITouch* touch) {
    return touch->phase() == UITouchPhaseEnded || touch->phase() == UITouchPhaseCancelled;
}

void send(UITouch* touch, UITouchPhase phase, CGPoint point) {
    // Handlers run inside sendEvent: and may drop the caller's reference, so this one holds the
    // touch until the call returns.
    Ref<UITouch> protector(touch);
    touch->setPhase(phase);
    touch->setWindowLocation(point);
    touch->setTimestamp(CACurrentMediaTime());
    Ref<UIEvent> event = UIEvent::alloc()->init();
    event->setTimestamp(touch->timestamp());
    event->setAllTouches(UITouchSet{protector});
    objc_msgSend<void>(UIApplication::sharedApplication(), SELECTOR("sendEvent:"), event.get());
}

} // namespace

Ref<UITouch> TouchDelivery::begin(UIWindow* window, CGPoint point) {
    if (!window) return nullptr;
    Ref<UITouch> touch = UITouch::alloc()->init();
    touch->setWindow(window);
    touch->setPreviousWindowLocation(point);
    send(touch, UITouchPhaseBegan, point);
    return touch;
}

void TouchDelivery::move(UITouch* touch, CGPoint point) {
    if (!touch || isOver(touch)) return;
    send(touch, UITouchPhaseMoved, point);
}

void TouchDelivery::end(UITouch* touch, CGPoint point) {
    if (!touch || isOver(touch)) return;
    send(touch, UITouchPhaseEnded, point);
}

void TouchDelivery::cancel(UITouch* touch) {
    if (!touch || isOver(touch)) return;
    // A cancel brings no new point, so the touch keeps its last one.
    send(touch, UITouchPhaseCancelled, touch->windowLocation());
}

Ref<UIView> TouchDelivery::tap(UIWindow* window, CGPoint point) {
    Ref<UITouch> touch = begin(window, point);
    if (!touch) return nullptr;
    // Protects the view while its own handlers run: one may remove it from the tree.
    Ref<UIView> hit(touch->view());
    if (!hit) return nullptr;
    end(touch, point);
    return hit;
}
