#include <HostKit/ViewFinder.h>

#include <UIKit/UILabel.h>
#include <UIKit/UIView.h>
#include <UIKit/UIWindow.h>

#include <algorithm>

namespace {

constexpr double kMinimumAlpha = 0.01;

// Empty (zero size at the origin of `a`) when the two do not overlap.
CGRect intersection(CGRect a, CGRect b) {
    const CGFloat left = std::max(CGRectGetMinX(a), CGRectGetMinX(b));
    const CGFloat top = std::max(CGRectGetMinY(a), CGRectGetMinY(b));
    const CGFloat right = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
    const CGFloat bottom = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    if (right <= left || bottom <= top) return CGRectMake(a.origin.x, a.origin.y, 0, 0);
    return CGRectMake(left, top, right - left, bottom - top);
}

bool matches(const UIView* view, const std::string& text) {
    if (view->accessibilityLabel() == text) return true;
    if (!view->isKindOfClass(UILabel::objcClass())) return false;
    return static_cast<const UILabel*>(view)->text() == text;
}

bool related(const UIView* a, const UIView* b) {
    return a->isDescendantOfView(b) || b->isDescendantOfView(a);
}

// Not covered where a tap would land: what takes a touch at the centre of the part that can be
// seen is the view, inside it, or around it. A view under a presented sheet's dimming view, or
// under any other view that takes touches, is covered.
bool uncovered(UIView* view, UIWindow* window, CGRect visible) {
    UIView* hit =
        window->hitTest_withEvent({CGRectGetMidX(visible), CGRectGetMidY(visible)}, nullptr);
    return !hit || related(hit, view);
}

// Front to back: a view's subviews (the last one first) lie in front of the view itself.
UIView* searchFrontToBack(UIView* view, UIWindow* window, const std::string& text) {
    if (view->isHidden() || view->alpha() <= kMinimumAlpha) return nullptr;
    const auto& subviews = view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (UIView* found = searchFrontToBack(it->get(), window, text)) return found;
    if (!matches(view, text)) return nullptr;
    const CGRect visible = ViewFinder::visibleFrame(view, window);
    if (CGRectIsEmpty(visible) || !uncovered(view, window, visible)) return nullptr;
    return view;
}

} // namespace

CGRect ViewFinder::visibleFrame(const UIView* view, const UIWindow* window) {
    CGRect visible = view->convertRect_toView(view->bounds(), window);
    for (const UIView* ancestor = view->superview(); ancestor; ancestor = ancestor->superview()) {
        if (ancestor->clipsToBounds())
            visible =
                intersection(visible, ancestor->convertRect_toView(ancestor->bounds(), window));
    }
    return intersection(visible, window->bounds());
}

UIView* ViewFinder::visibleViewWithText(UIWindow* window, const std::string& text) {
    if (!window) return nullptr;
    return searchFrontToBack(window, window, text);
}
