/*
 * Puts the manual clock in place before the window exists and removes it only after the window is
 * gone, so the window spends its whole life on the clock that advance() steps.
 */
#include <testing/ClockedWindowTest.h>

#include <QuartzCore/CAAnimationClock.h>
#include <QuartzCore/CADisplayLink.h>
#include <QuartzCore/CAMediaTiming.h>

namespace testsupport {

void ClockedWindowTest::SetUp() {
    _manualClock.emplace();
    window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 390, 844));
    window->makeKeyAndVisible();
}

void ClockedWindowTest::TearDown() {
    advance(60);
    window = nullptr;
    _manualClock.reset();
}

void ClockedWindowTest::advance(double seconds) {
    CAMediaTimeAdvance(seconds);
    CADisplayLink::fireAll();
    CAAnimationClock::tick();
    window->layoutIfNeeded();
}

} // namespace testsupport
