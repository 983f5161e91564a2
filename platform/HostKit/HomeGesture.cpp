#include <HostKit/HomeGesture.h>

#include <UIKit/UIScreen.h>

bool HomeGesture::beginsAt(CGPoint point, CGSize size, bool hasHomeButton) {
    return !hasHomeButton && point.y >= size.height - kEdgeHeight && point.y <= size.height &&
           point.x >= 0 && point.x <= size.width;
}

bool HomeGesture::beginsAt(CGPoint point) {
    UIScreen* screen = UIScreen::mainScreen();
    return beginsAt(point, screen->bounds().size, screen->hasHomeButton());
}
