// SBIconScrollView: the paging scroll view that holds the home screen's pages. Each time it lays
// out (as it does whenever it scrolls) it tells the root folder view it belongs to, so the page
// control follows the page shown. Main thread only.
#pragma once

#include <UIKit/UIScrollView.h>

class SBIconScrollView : public UIScrollView {
    OBJC_CLASS(SBIconScrollView, UIScrollView)

public:
    SBIconScrollView* initWithFrame(CGRect frame) override {
        return static_cast<SBIconScrollView*>(UIScrollView::initWithFrame(frame));
    }
    void layoutSubviews() override;
};
