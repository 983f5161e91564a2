#include <SpringBoard/SBDockView.h>

#include <QuartzCore/CALayer.h>
#include <UIKit/UIBlurEffect.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIVisualEffectView.h>

#include <algorithm>

OBJC_IMPLEMENT(SBDockView)

SBDockView* SBDockView::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return nullptr;
    // The system's blurred material, as the device's dock: the wallpaper shows through softened,
    // under a light tint in light mode and a dark one in dark mode.
    _background = UIVisualEffectView::alloc()->initWithEffect(
        UIBlurEffect::effectWithStyle(UIBlurEffectStyleSystemUltraThinMaterial));
    _background->setFrame(bounds());
    _background->layer()->setCornerRadius(kCornerRadius);
    _background->setClipsToBounds(true);
    _background->layer()->setCornerCurve(kCACornerCurveContinuous);
    _background->setUserInteractionEnabled(false);
    addSubview(_background);
    return this;
}

void SBDockView::setIcons(const std::vector<std::string>& bundleIdentifiers) {
    for (const Ref<SBIconView>& icon : _iconViews)
        icon->removeFromSuperview();
    _iconViews.clear();
    const size_t shown = std::min(bundleIdentifiers.size(), static_cast<size_t>(kIconCount));
    for (size_t i = 0; i < shown; ++i) {
        Ref<SBIconView> icon = SBIconView::alloc()->initWithBundleIdentifier(bundleIdentifiers[i]);
        icon->setLabelHidden(true);
        addSubview(icon);
        _iconViews.push_back(icon);
    }
    setNeedsLayout();
}

CGRect SBDockView::frameForScreen(CGSize size) {
    return CGRectMake(kMargin, size.height - kMargin - kHeight, size.width - 2 * kMargin, kHeight);
}

void SBDockView::layoutSubviews() {
    const CGRect b = bounds();
    _background->setFrame(b);
    // Spread like the grid's columns: equal gaps between and beside the icons.
    const CGFloat icon = SBIconView::kIconSize;
    const CGFloat gap = (b.size.width - kIconCount * icon) / (kIconCount + 1);
    const CGFloat top = (b.size.height - icon) / 2;
    for (size_t i = 0; i < _iconViews.size(); ++i) {
        const CGSize size = SBIconView::iconViewSize();
        _iconViews[i]->setFrame(
            CGRectMake(gap + static_cast<CGFloat>(i) * (icon + gap), top, size.width, size.height));
    }
}
