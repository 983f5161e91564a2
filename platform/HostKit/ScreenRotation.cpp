/*
 * Maps the rotate command's orientation names to values and back, and turns the screen, window and
 * content together. The screen changes first, because the window's frame comes from the bounds it
 * then reports. Only after the new layout are the subviews turned back to their old look and
 * animated upright.
 */
#include <HostKit/ScreenRotation.h>

#include <UIKit/UIView.h>
#include <UIKit/UIWindow.h>

#include <numbers>

std::optional<UIInterfaceOrientation> ScreenRotation::parse(std::string_view name) {
    if (name == "portrait") return UIInterfaceOrientationPortrait;
    if (name == "landscape-left") return UIInterfaceOrientationLandscapeLeft;
    if (name == "landscape-right") return UIInterfaceOrientationLandscapeRight;
    return std::nullopt;
}

// Any value but the two landscapes reads as "portrait", so not every value survives a trip through
// name() and parse().
const char* ScreenRotation::name(UIInterfaceOrientation orientation) {
    switch (orientation) {
    case UIInterfaceOrientationLandscapeLeft:
        return "landscape-left";
    case UIInterfaceOrientationLandscapeRight:
        return "landscape-right";
    default:
        return "portrait";
    }
}

namespace {

// Quarter turns clockwise from portrait, as the content is drawn on the screen.
int quarterTurns(UIInterfaceOrientation orientation) {
    switch (orientation) {
    case UIInterfaceOrientationLandscapeLeft:
        return 1;
    case UIInterfaceOrientationLandscapeRight:
        return -1;
    default:
        return 0;
    }
}

} // namespace

void ScreenRotation::rotate(UIWindow* window, UIInterfaceOrientation orientation) {
    UIScreen* screen = UIScreen::mainScreen();
    const UIInterfaceOrientation from = screen->interfaceOrientation();
    screen->setInterfaceOrientation(orientation);
    // Read back rather than taken from the argument, so a screen that kept its orientation causes
    // no turn.
    const UIInterfaceOrientation to = screen->interfaceOrientation();
    if (from == to || !window) return;
    Ref<UIWindow> protector(window);
    window->setFrame(screen->bounds());
    window->layoutIfNeeded();
    // The content starts where the old orientation had it and turns into place.
    const double angle = (quarterTurns(to) - quarterTurns(from)) * std::numbers::pi / 2;
    // A copy taken after layout: both passes below turn the same views and keep them alive.
    const std::vector<Ref<UIView>> content = window->subviews();
    // Portrait to landscape-left starts at (1 - 0) * 90 = 90 degrees; landscape-left to
    // landscape-right at (-1 - 1) * 90 = -180.
    UIView::performWithoutAnimation([&] {
        for (const Ref<UIView>& view : content)
            view->setTransform(CGAffineTransformMakeRotation(angle));
    });
    UIView::animateWithDuration_animations(kSeconds, [&] {
        for (const Ref<UIView>& view : content)
            view->setTransform(CGAffineTransformIdentity);
    });
}
