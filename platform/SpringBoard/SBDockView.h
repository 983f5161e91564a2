// SBDockView: the platter of blurred material (a UIVisualEffectView) at the bottom of the home
// screen with its applications, evenly spaced, without names: as many as the device's dock holds
// (SBIconGridLayout), in a platter across the screen on phones (edge to edge, square, with a
// home button) and one sized to its icons on tablets. It stays in place while the pages scroll.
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
    SBDockView* initWithFrame(CGRect frame) override;
    SBDockView* init() { return initWithFrame(CGRectZero); }

    // Shows as many of the identifiers as the dock holds.
    void setIcons(const std::vector<std::string>& bundleIdentifiers);
    const std::vector<Ref<SBIconView>>& iconViews() const { return _iconViews; }
    UIVisualEffectView* backgroundView() const { return _background.get(); }

    // Where the dock sits on a screen of `size`, for the icons it shows.
    CGRect frameForScreen(CGSize size) const;

    void layoutSubviews() override;

private:
    Ref<UIVisualEffectView> _background;
    std::vector<Ref<SBIconView>> _iconViews;
};
