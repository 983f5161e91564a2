// SBDockView: the platter of blurred material (a UIVisualEffectView) at the bottom of the home
// screen with its applications
// (kIconCount of them, evenly spaced, without names). It stays in place while the pages scroll.
// Main thread only.
#pragma once

#include <SpringBoard/SBIconView.h>
#include <UIKit/UIView.h>
#include <UIKit/UIVisualEffectView.h>
#include <objc/Ref.h>

#include <string>
#include <vector>

class SBDockView : public UIView {
    OBJC_CLASS_WITH_INIT(SBDockView, UIView)

public:
    static constexpr int kIconCount = 4;
    static constexpr CGFloat kHeight = 96;
    static constexpr CGFloat kMargin = 12;
    static constexpr CGFloat kCornerRadius = 30;

    SBDockView* initWithFrame(CGRect frame) override;
    SBDockView* init() { return initWithFrame(CGRectZero); }

    // Shows the first kIconCount identifiers.
    void setIcons(const std::vector<std::string>& bundleIdentifiers);
    const std::vector<Ref<SBIconView>>& iconViews() const { return _iconViews; }
    UIVisualEffectView* backgroundView() const { return _background.get(); }

    // Where the dock sits on a screen of `size`.
    static CGRect frameForScreen(CGSize size);

    void layoutSubviews() override;

private:
    Ref<UIVisualEffectView> _background;
    std::vector<Ref<SBIconView>> _iconViews;
};
