#include <UIKit/UIStatusBar.h>

#include <QuartzCore/CALayer.h>
#include <UIKit/UIFont.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIScreen.h>

#include <algorithm>

OBJC_IMPLEMENT(UIStatusBar)

namespace {
constexpr CGSize kBattery{25, 12};
constexpr CGFloat kSideMargin = 28;

bool notched(CGSize screen) {
    return screen.height >= 812;
}
} // namespace

UIStatusBar::UIStatusBar() = default;
UIStatusBar::~UIStatusBar() = default;

CGFloat UIStatusBar::heightForMainScreen() {
    const CGSize s = UIScreen::mainScreen()->bounds().size;
    if (!notched(s)) return 20;
    return s.width >= 390 ? 47 : 44;
}

CGFloat UIStatusBar::homeIndicatorHeightForMainScreen() {
    return notched(UIScreen::mainScreen()->bounds().size) ? 34 : 0;
}

UIStatusBar* UIStatusBar::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return nullptr;
    setUserInteractionEnabled(false);
    setOpaque(false);
    _time = UILabel::alloc()->initWithFrame(CGRectZero);
    _time->setFont(UIFont::systemFontOfSize_weight(17, UIFontWeightSemibold));
    _time->setTextAlignment(NSTextAlignmentCenter);
    _time->setText(_timeText);
    addSubview(_time);

    _battery = UIView::alloc()->initWithFrame({{0, 0}, kBattery});
    _battery->layer()->setCornerRadius(3.5);
    _battery->layer()->setBorderWidth(1);
    _battery->setBackgroundColor(nullptr);
    addSubview(_battery);
    _batteryFill = UIView::alloc()->initWithFrame(CGRectZero);
    _batteryFill->setBackgroundColor(UIColor::labelColor());
    _batteryFill->layer()->setCornerRadius(1.5);
    _battery->addSubview(_batteryFill);
    _batteryCap = UIView::alloc()->initWithFrame(CGRectZero);
    _batteryCap->setBackgroundColor(UIColor::labelColor());
    _batteryCap->setAlpha(0.4);
    addSubview(_batteryCap);
    return this;
}

void UIStatusBar::setTimeText(std::string text) {
    _timeText = std::move(text);
    if (_time) _time->setText(_timeText);
    setNeedsLayout();
}

void UIStatusBar::setBatteryLevel(CGFloat level) {
    _batteryLevel = std::clamp(level, 0.0, 1.0);
    setNeedsLayout();
}

void UIStatusBar::layoutSubviews() {
    const CGRect b = bounds();
    // The notch splits the bar: the time centred in the left part, the battery in the right.
    const CGFloat part = b.size.width / 3;
    const CGFloat midY = b.size.height > 30 ? b.size.height / 2 + 3 : b.size.height / 2;
    const CGSize t = _time->intrinsicContentSize();
    _time->setFrame({{kSideMargin / 2 + (part - t.width) / 2, midY - t.height / 2}, t});
    const CGFloat bx = b.size.width - part + (part - kBattery.width) / 2;
    _battery->setFrame({{bx, midY - kBattery.height / 2}, kBattery});
    _batteryCap->setFrame({{bx + kBattery.width + 1, midY - 2}, {1.5, 4}});
    const CGFloat inner = (kBattery.width - 4) * _batteryLevel;
    _batteryFill->setFrame({{2, 2}, {inner, kBattery.height - 4}});
    // A layer's border colour is resolved, so it is set for the traits in force.
    _battery->layer()->setBorderColor(
        UIColor::labelColor()->colorWithAlphaComponent(0.35)->resolvedComponents(
            traitCollection()));
}
