#include "ZVContentScrollView.h"

OBJC_IMPLEMENT(ZVContentScrollView)

ZVContentScrollView* ZVContentScrollView::initWithFrame(CGRect frame) {
    if (!UIScrollView::initWithFrame(frame)) return nullptr;
    setShowsHorizontalScrollIndicator(false);
    return this;
}

void ZVContentScrollView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    // The content's frame was solved just before this call.
    if (subviews().empty()) return;
    setContentSize(subviews().front()->frame().size);
}
