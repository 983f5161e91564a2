// UILayoutGuide: a rectangle in a view's coordinates that Auto Layout can relate views to, with
// anchors as a view's, but nothing drawn and no touches taken.
//
// The only guide made here is a view's safeAreaLayoutGuide: its layoutFrame is the owning view's
// bounds inset by its safeAreaInsets, kept up to date by every layout pass of the tree. A guide
// belongs to its owning view (which holds it strongly) but is not one of its subviews: it is never
// drawn, hit-tested or dumped, and must not be added to or removed from a view. Main thread only.
#pragma once

#include <UIKit/UIView.h>

class UILayoutGuide : public UIView {
    OBJC_CLASS_WITH_INIT(UILayoutGuide, UIView)

    UILayoutGuide();
    ~UILayoutGuide() override;

    UILayoutGuide* initWithFrame(CGRect frame) override;

    // In the owning view's coordinates.
    CGRect layoutFrame() const { return frame(); }
    UIView* owningView() const { return superview(); }
};
