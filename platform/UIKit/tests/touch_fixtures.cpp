/*
 * Plays a whole tap synchronously: both touch handlers of the view found have returned before
 * tapAt does, and one touch object serves both messages.
 */
#include "touch_fixtures.h"

#include <UIKit/UIEvent.h>
#include <UIKit/UITouch.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>

namespace uikit::test {

UIView* tapAt(UIWindow* window, CGPoint point) {
    Ref<UIEvent> event = UIEvent::alloc()->init();
    UIView* hit = objc_msgSend<UIView*>(window, SELECTOR("hitTest:withEvent:"), point, event.get());
    if (!hit) return nullptr;
    Ref<UITouch> touch = UITouch::alloc()->init();
    touch->setWindow(window);
    touch->setView(hit);
    touch->setWindowLocation(point);
    UITouchSet touches{touch};
    objc_msgSend(hit, SELECTOR("touchesBegan:withEvent:"), touches, event.get());
    // The location stays as set above, so the touch ends where it began.
    touch->setPhase(UITouchPhaseEnded);
    objc_msgSend(hit, SELECTOR("touchesEnded:withEvent:"), touches, event.get());
    return hit;
}

} // namespace uikit::test
