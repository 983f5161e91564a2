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

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace interaction {

// Every test starts on the manual clock with a visible 390 x 844 window.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Steps the clock and lets the animations finish what ended, as a run loop's turn does.
    void advance(double seconds);

    Ref<UITouch> touchDown(CGPoint point);
    void touchMove(UITouch* touch, CGPoint point);
    void touchUp(UITouch* touch, CGPoint point);
    void tap(CGPoint point);

    Ref<UIWindow> window;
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
