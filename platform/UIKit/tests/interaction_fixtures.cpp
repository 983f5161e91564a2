#include "interaction_fixtures.h"

#include <objc/message.h>

namespace interaction {

OBJC_IMPLEMENT(LoggingController)

namespace {
void send(UITouch* touch, UITouchPhase phase, CGPoint point) {
    touch->setPhase(phase);
    touch->setWindowLocation(point);
    touch->setTimestamp(CACurrentMediaTime());
    Ref<UIEvent> event = UIEvent::alloc()->init();
    event->setAllTouches(UITouchSet{Ref<UITouch>(touch)});
    UIApplication::sharedApplication()->sendEvent(event);
}
} // namespace

void WindowTest::SetUp() {
    CAMediaTimeSetManual(true);
    window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 390, 844));
    window->makeKeyAndVisible();
    LoggingController::log().clear();
}

void WindowTest::TearDown() {
    // Nothing a test left running may reach the next one.
    advance(60);
    CAMediaTimeSetManual(false);
}

void WindowTest::advance(double seconds) {
    CAMediaTimeAdvance(seconds);
    CAAnimationClock::tick();
    window->layoutIfNeeded();
}

Ref<UITouch> WindowTest::touchDown(CGPoint point) {
    Ref<UITouch> touch = UITouch::alloc()->init();
    touch->setWindow(window);
    send(touch, UITouchPhaseBegan, point);
    return touch;
}

void WindowTest::touchMove(UITouch* touch, CGPoint point) {
    send(touch, UITouchPhaseMoved, point);
}

void WindowTest::touchUp(UITouch* touch, CGPoint point) {
    send(touch, UITouchPhaseEnded, point);
}

void WindowTest::tap(CGPoint point) {
    Ref<UITouch> touch = touchDown(point);
    touchUp(touch, point);
    // Taps in a row must not count as double taps.
    advance(1);
}

std::vector<std::string>& LoggingController::log() {
    static std::vector<std::string> entries;
    return entries;
}

Ref<LoggingController> LoggingController::named(std::string name) {
    Ref<LoggingController> c = LoggingController::alloc();
    c->init();
    c->name = std::move(name);
    return c;
}

} // namespace interaction
