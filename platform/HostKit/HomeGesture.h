// HomeGesture: the system's swipe up from the bottom edge, which goes home on the devices
// without a home button (UIScreen::hasHomeButton).
//
// The screen hands it the touches that begin within kEdgeHeight points of the bottom edge before
// any application sees them: the application under the finger never gets such a touch. A finger
// that lifts at least kMinimumRise points above where it went down asks to go home. On a device
// with a home button nothing begins here and every touch reaches the application. Pure; any
// thread.
#pragma once

#include <CoreGraphics/CGGeometry.h>

class HomeGesture {
public:
    HomeGesture() = delete;

    static constexpr CGFloat kEdgeHeight = 20;
    static constexpr CGFloat kMinimumRise = 50;

    // The system takes a touch that begins at `point` (screen points) on a screen of `size`.
    static bool beginsAt(CGPoint point, CGSize size, bool hasHomeButton);
    // The main screen's.
    static bool beginsAt(CGPoint point);
    // A finger from `from` to `to` has risen far enough to go home.
    static bool completes(CGPoint from, CGPoint to) { return from.y - to.y >= kMinimumRise; }
};
