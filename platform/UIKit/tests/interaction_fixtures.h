// Shared pieces of the interaction tests: a visible window on the manual clock, touches sent as
// the host sends them, and a controller that logs its appearance calls.
#pragma once

#include <QuartzCore/CAAnimationClock.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIApplication.h>
#include <UIKit/UIEvent.h>
#include <UIKit/UITouch.h>
#include <UIKit/UIViewController.h>
#include <UIKit/UIWindow.h>
#include <testing/ClockedWindowTest.h>

#include <string>
#include <vector>

namespace interaction {

// Every test starts on the manual clock with a visible 390 x 844 window and an empty
// LoggingController::log().
class WindowTest : public testsupport::ClockedWindowTest {
protected:
    void SetUp() override;

    static constexpr double kFrame = 1.0 / 60;

    // Turns of advance(kFrame), for `seconds`.
    void frames(double seconds);

    Ref<UITouch> touchDown(CGPoint point);
    void touchMove(UITouch* touch, CGPoint point);
    void touchUp(UITouch* touch, CGPoint point);
    void tap(CGPoint point);
    // A finger from `from` to `to` over `seconds`, moving every frame at an even speed (no display
    // link runs meanwhile); held down at the end.
    Ref<UITouch> drag(CGPoint from, CGPoint to, double seconds);
};

// Appends "<name>.<call>" to log() for each appearance call.
class LoggingController : public UIViewController {
    OBJC_CLASS(LoggingController, UIViewController)
    std::string name;
    void viewWillAppear(bool) override { log().push_back(name + ".willAppear"); }
    void viewDidAppear(bool) override { log().push_back(name + ".didAppear"); }
    void viewWillDisappear(bool) override { log().push_back(name + ".willDisappear"); }
    void viewDidDisappear(bool) override { log().push_back(name + ".didDisappear"); }
    static std::vector<std::string>& log();
    static Ref<LoggingController> named(std::string name);
};

} // namespace interaction
