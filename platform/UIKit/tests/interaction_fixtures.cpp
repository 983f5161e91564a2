/*
 * Drives windows in tests with made-up touches on a clock the tests control. The touch helpers all
 * end in `send`, which stamps phase, place and current media time on the touch and hands it to the
 * shared application as an event. One touch object serves from down to up, so callers keep the one
 * they are given and pass it on. Controllers share a single log, emptied before each test.
 */
#include "interaction_fixtures.h"

#include <objc/message.h>

#include <algorithm>
#include <cmath>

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
    ClockedWindowTest::SetUp();
    LoggingController::log().clear();
}

void WindowTest::frames(double seconds) {
    // The small margin absorbs rounding in the running sum, which could otherwise add a frame too
    // many.
    for (double t = 0; t < seconds - 1e-9; t += kFrame)
        advance(kFrame);
}

Ref<UITouch> WindowTest::drag(CGPoint from, CGPoint to, double seconds) {
    Ref<UITouch> touch = touchDown(from);
    // At least one move is sent, even for a zero duration. The last has f = 1 and so lands on
    // `to`; the finger stays down until the caller sends touchUp.
    const int n = std::max(1, static_cast<int>(std::lround(seconds / kFrame)));
    for (int i = 1; i <= n; ++i) {
        CAMediaTimeAdvance(kFrame);
        const double f = double(i) / n;
        touchMove(touch, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    }
    return touch;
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
    // Built on first use and kept across tests, which is why SetUp clears it.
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
