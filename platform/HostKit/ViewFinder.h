// ViewFinder: the views a person would point at by what they read on the screen, for the control
// channel's "tap" by text. Main thread only; reads the views and changes nothing.
#pragma once

#include <CoreGraphics/CGGeometry.h>

#include <string>

class UIView;
class UIWindow;

class ViewFinder {
public:
    ViewFinder() = delete;

    // The front-most view in `window` whose text (a UILabel's) or accessibilityLabel equals
    // `text` and that can be seen: it and its ancestors are not hidden and not transparent
    // (alpha above 0.01), some of it lies inside every ancestor that clips and inside the
    // window, and no other view takes the touch at the centre of that part (a label under a
    // presented sheet is covered). nil when there is none.
    static UIView* visibleViewWithText(UIWindow* window, const std::string& text);

    // The part of `view` that can be seen, in window coordinates (empty when none). `view` must
    // be in `window`.
    static CGRect visibleFrame(const UIView* view, const UIWindow* window);
};
