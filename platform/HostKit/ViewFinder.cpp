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

// Front to back: a view's subviews (the last one first) lie in front of the view itself.
UIView* searchFrontToBack(UIView* view, const UIWindow* window, const std::string& text) {
    if (view->isHidden() || view->alpha() <= kMinimumAlpha) return nullptr;
    const auto& subviews = view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (UIView* found = searchFrontToBack(it->get(), window, text)) return found;
    if (matches(view, text) && !CGRectIsEmpty(ViewFinder::visibleFrame(view, window))) return view;
    return nullptr;
}

} // namespace

CGRect ViewFinder::visibleFrame(const UIView* view, const UIWindow* window) {
    CGRect visible = view->convertRect_toView(view->bounds(), window);
    for (const UIView* ancestor = view->superview(); ancestor; ancestor = ancestor->superview()) {
        if (ancestor->clipsToBounds())
            visible = intersection(visible,
                                         ancestor->convertRect_toView(ancestor->bounds(), window));
    }
    return intersection(visible, window->bounds());
}

UIView* ViewFinder::visibleViewWithText(UIWindow* window, const std::string& text) {
    if (!window) return nullptr;
    return searchFrontToBack(window, window, text);
}
