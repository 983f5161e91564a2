#include <UIKit/UIScrollView.h>

#include <objc/message.h>

OBJC_IMPLEMENT(UIScrollView)

UIScrollView* UIScrollView::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return nullptr;
    setClipsToBounds(true);
    return this;
}

UIScrollView* UIScrollView::init() {
    return static_cast<UIScrollView*>(
        objc_msgSend<UIView*>(this, SELECTOR("initWithFrame:"), CGRectZero));
}

void UIScrollView::setContentOffset(CGPoint offset) {
    CGRect b = bounds();
    b.origin = offset;
    setBounds(b);
}

void UIScrollView::setContentOffset_animated(CGPoint offset, bool) {
    setContentOffset(offset);
}
