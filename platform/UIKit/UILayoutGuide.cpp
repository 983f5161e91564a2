/*
 * Sets the guide up as a hidden view that takes no touches and stretches with its superview; nil
 * if the base initialiser fails.
 */
#include <UIKit/UILayoutGuide.h>

OBJC_IMPLEMENT(UILayoutGuide)

UILayoutGuide::UILayoutGuide() = default;
UILayoutGuide::~UILayoutGuide() = default;

UILayoutGuide* UILayoutGuide::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return nullptr;
    setHidden(true);
    setUserInteractionEnabled(false);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    return this;
}
