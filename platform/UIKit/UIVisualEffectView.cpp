/*
 * Builds a view that pairs an effect with a content view; initWithEffect goes through
 * initWithFrame, which creates that content view.
 */
#include <UIKit/UIVisualEffectView.h>

OBJC_IMPLEMENT(UIVisualEffectView)

UIVisualEffectView* UIVisualEffectView::initWithEffect(UIVisualEffect* effect) {
    if (!initWithFrame(CGRectZero)) return nullptr;
    _effect = effect;
    return this;
}

UIVisualEffectView* UIVisualEffectView::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return nullptr;
    _contentView = UIView::alloc()->initWithFrame(bounds());
    if (!_contentView) return nullptr;
    // Flexible width and height keep the content filling the view when its bounds change later.
    _contentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                      UIViewAutoresizingFlexibleHeight);
    addSubview(_contentView.get());
    return this;
}

UIVisualEffectView* UIVisualEffectView::init() {
    return static_cast<UIVisualEffectView*>(UIView::init());
}
