#include <HostKit/TouchDelivery.h>

#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIEvent.h>
#include <UIKit/UITouch.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>

namespace {

void send(UIView* view, SEL selector, UITouch* touch, UITouchPhase phase) {
    touch->setPhase(phase);
    touch->setTimestamp(CACurrentMediaTime());
    Ref<UIEvent> event = UIEvent::alloc()->init();
    event->setTimestamp(touch->timestamp());
    UITouchSet touches{Ref<UITouch>(touch)};
    event->setAllTouches(touches);
    objc_msgSend<void>(view, selector, touches, event.get());
}

} // namespace

Ref<UIView> TouchDelivery::tap(UIWindow* window, CGPoint point) {
    if (!window) return nullptr;
    Ref<UIEvent> probe = UIEvent::alloc()->init();
    // Protects the view while its own handlers run: one may remove it from the tree.
    Ref<UIView> hit =
        objc_msgSend<UIView*>(window, SELECTOR("hitTest:withEvent:"), point, probe.get());
    if (!hit) return nullptr;

    Ref<UITouch> touch = UITouch::alloc()->init();
    touch->setWindow(window);
    touch->setView(hit);
    touch->setWindowLocation(point);
    touch->setTapCount(1);
    send(hit, SELECTOR("touchesBegan:withEvent:"), touch, UITouchPhaseBegan);
    send(hit, SELECTOR("touchesEnded:withEvent:"), touch, UITouchPhaseEnded);
    return hit;
}
