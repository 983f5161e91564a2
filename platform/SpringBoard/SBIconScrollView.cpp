/*
 * Runs the ordinary scroll layout first, then notifies its superview if that is an
 * SBRootFolderView.
 */
#include <SpringBoard/SBIconScrollView.h>

#include <SpringBoard/SBRootFolderView.h>

OBJC_IMPLEMENT(SBIconScrollView)

void SBIconScrollView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    UIView* owner = superview();
    if (owner && owner->isKindOfClass(SBRootFolderView::objcClass()))
        static_cast<SBRootFolderView*>(owner)->scrollViewDidScroll();
}
