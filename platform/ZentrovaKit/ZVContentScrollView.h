// ZVContentScrollView: a vertical scroll view around one content view laid out by Auto Layout:
// each layout pass makes the content size that view's size, so a screen taller than the display
// scrolls and one that fits does not move. Main thread.
#pragma once

#include <UIKit/UIScrollView.h>

class ZVContentScrollView : public UIScrollView {
    OBJC_CLASS(ZVContentScrollView, UIScrollView)

public:
    ZVContentScrollView* initWithFrame(CGRect frame) override;
    void layoutSubviews() override;
};
