// ScreenRotation: the device turning, as the "rotate" command asks.
//
// The main screen takes the new orientation (UIScreen::setInterfaceOrientation), the window takes
// the screen's new bounds (its root view and whatever resizes with it lay out anew at once), and
// the window's content turns into place on the clock: each of its subviews starts turned by the
// quarter turn the device made and comes to rest over kSeconds. Main thread only.
#pragma once

#include <UIKit/UIScreen.h>

#include <optional>
#include <string_view>

class UIWindow;

class ScreenRotation {
public:
    ScreenRotation() = delete;

    static constexpr double kSeconds = 0.3;

    // "portrait", "landscape-left", "landscape-right"; nullopt for anything else.
    static std::optional<UIInterfaceOrientation> parse(std::string_view name);
    static const char* name(UIInterfaceOrientation orientation);

    // Turns the screen and `window` (may be nil) to `orientation`; nothing when already there.
    static void rotate(UIWindow* window, UIInterfaceOrientation orientation);
};
