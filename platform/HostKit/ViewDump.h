// ViewDump: a view tree as JSON, for the control channel's "dump" and for tests in-process.
//
// One object per view:
//   "class":    the runtime class name
//   "frame":    [x, y, w, h] in points, in the superview's coordinates (a scroll view's
//               subviews in its content's)
//   "window":   the bounds in window coordinates, through every transform and scroll offset
//               on the way (the bounding box; what a tap at a point needs)
//   "alpha", "hidden"
//   "image":    a UIImageView's image as {"path": device path or null, "pixelWidth",
//               "pixelHeight"}; null for no image and for other views
//   "text":     a UILabel's text (null for nil text and for other views)
//   "scroll":   a UIScrollView's {"contentOffset":[x,y], "contentSize":[w,h],
//               "pagingEnabled"}; null for other views
//   "accessibilityLabel": the view's label, or null
//   "backgroundColor": resolved for the view's traits, "#RRGGBBAA", or null for none
//   "userInteractionEnabled"
//   "cornerRadius": the layer's
//   "borderColor", "shadowColor": the layer's, "#RRGGBBAA", while it draws one (a border of
//               some width, a shadow of some opacity); null otherwise
//   "transform": [a, b, c, d, tx, ty], the value drawn now (a running animation's)
//   "subviews": the subviews' objects, back to front; a window that shows the status bar
//               (UIWindow::showsStatusBar) has it last, in front of them all, as it is drawn
// Main thread only; reads the views and changes nothing but the status bar's layout, which it
// brings up to date as a frame drawn now would.
#pragma once

#include <nlohmann/json_fwd.hpp>

class UIView;

class ViewDump {
public:
    ViewDump() = delete;

    // The tree under `view` (null for nil).
    static nlohmann::json dump(const UIView* view);
    // `view` alone, with an empty "subviews".
    static nlohmann::json node(const UIView* view);
};
