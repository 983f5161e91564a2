// A tap as touch delivery sends it, for UIKit tests: the window is hit-tested at the point and
// the view hit gets "touchesBegan:withEvent:" then "touchesEnded:withEvent:" through
// objc_msgSend.
#pragma once

#include <CoreGraphics/CGGeometry.h>

class UIView;
class UIWindow;

namespace uikit::test {

// The view that got the touches, or nullptr when nothing at `point` (window coordinates) takes
// touches. The window must be visible.
UIView* tapAt(UIWindow* window, CGPoint point);

} // namespace uikit::test
