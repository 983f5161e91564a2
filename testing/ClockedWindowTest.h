// ClockedWindowTest: a fixture whose tests run on the manual media clock with a visible 390 x 844
// key window, and step the clock as a host's run loop does. The modules' own fixtures build on it
// (touches as UIKit's tests send them, taps as the host delivers them).
#pragma once

#include <Foundation/DeviceClock.h>
#include <UIKit/UIWindow.h>
#include <objc/Ref.h>

#include <gtest/gtest.h>

#include <optional>

namespace testsupport {

class ClockedWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Lets the clock run on a minute first, so that nothing a test left running reaches the next
    // one, then lets the window go and puts the clock back in the mode it was in.
    void TearDown() override;

    // One turn of the run loop after `seconds` of the clock: display links (scroll views
    // settling), then animations (those that ended finish), then layout.
    void advance(double seconds);

    Ref<UIWindow> window;

private:
    std::optional<DeviceClock::ManualScope> _manualClock;
};

} // namespace testsupport
