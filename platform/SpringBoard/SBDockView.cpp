/*
 * Draws the dock as a blurred platter with a row of icon views above it. setIcons() rebuilds those
 * views and asks for a layout pass, in which layoutSubviews() spaces them within the current
 * bounds. The view does not resize itself: frameForScreen() computes a frame from the icons held
 * at that moment, so on tablets it has to be asked again after setIcons().
 */
#include <SpringBoard/SBDockView.h>

#include <QuartzCore/CALayer.h>
#include <SpringBoard/SBIconGridLayout.h>
#include <UIKit/UIBlurEffect.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIScreen.h>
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
    _background->layer()->setCornerRadius(
        SBIconGridLayout::forPage(UIScreen::mainScreen()->bounds().size).dockCornerRadius);
    _background->setClipsToBounds(true);
    _background->layer()->setCornerCurve(kCACornerCurveContinuous);
    _background->setUserInteractionEnabled(false);
    addSubview(_background);
    return this;
}

// Identifiers past the dock's capacity get no view and are not remembered. An empty list leaves
// the bare platter.
void SBDockView::setIcons(const std::vector<std::string>& bundleIdentifiers) {
    for (const Ref<SBIconView>& icon : _iconViews)
        icon->removeFromSuperview();
    _iconViews.clear();
    const size_t holds = static_cast<size_t>(
        SBIconGridLayout::forPage(UIScreen::mainScreen()->bounds().size).dockCapacity);
    const size_t shown = std::min(bundleIdentifiers.size(), holds);
    for (size_t i = 0; i < shown; ++i) {
        Ref<SBIconView> icon = SBIconView::alloc()->initWithBundleIdentifier(bundleIdentifiers[i]);
        icon->setLabelHidden(true);
        addSubview(icon);
        _iconViews.push_back(icon);
    }
    setNeedsLayout();
}

CGRect SBDockView::frameForScreen(CGSize size) const {
    return SBIconGridLayout::forPage(size).dockFrame(size, _iconViews.size());
}

void SBDockView::layoutSubviews() {
    const CGRect b = bounds();
    const SBIconGridLayout layout =
        SBIconGridLayout::forPage(UIScreen::mainScreen()->bounds().size);
    _background->setFrame(b);
    _background->layer()->setCornerRadius(layout.dockCornerRadius);
    // Spread like the grid's columns: equal gaps between and beside the icons. A phone's dock
    // keeps the gaps of a full one.
    const CGFloat icon = layout.iconSize;
    // On a phone 390 points wide the platter is 366, so the gap is (366 - 4 * 60) / 5 = 25.2, and
    // two icons sit at 25.2 and 110.4 rather than spreading out. With no icons on a tablet the
    // divisor below is still 1.
    const size_t slots = layout.dockSizedToIcons ? _iconViews.size() : size_t(layout.dockCapacity);
    const CGFloat gap =
        (b.size.width - static_cast<CGFloat>(slots) * icon) / static_cast<CGFloat>(slots + 1);
    // Centres the square alone, at 18 in a dock 96 tall; the room for the hidden name hangs below
    // it.
    const CGFloat top = (b.size.height - icon) / 2;
    const CGSize size = layout.iconViewSize();
    for (size_t i = 0; i < _iconViews.size(); ++i)
        _iconViews[i]->setFrame(
            CGRectMake(gap + static_cast<CGFloat>(i) * (icon + gap), top, size.width, size.height));
}
