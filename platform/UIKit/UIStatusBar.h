// UIStatusBar: the strip at the top of the screen with the time and the battery, which the
// window shows in front of everything it holds.
//
// Its height is the device's for the main screen: 47 points on screens 390 points wide or more
// and at least 812 high (the notched phones), 44 on narrower notched ones, 20 otherwise; the
// home indicator below takes 34 points on the notched phones, 0 otherwise. Its text and glyphs
// are black in light mode and white in dark mode. It takes no touches. Main thread only.
#pragma once

#include <UIKit/UIView.h>

#include <string>

class UILabel;

// What the status bar's content looks like (UIWindow::setStatusBarStyle).
enum UIStatusBarStyle : int64_t {
    UIStatusBarStyleDefault = 0,
    UIStatusBarStyleLightContent = 1,
    UIStatusBarStyleDarkContent = 3,
};

class UIStatusBar : public UIView {
    OBJC_CLASS_WITH_INIT(UIStatusBar, UIView)

    UIStatusBar();
    ~UIStatusBar() override;

    UIStatusBar* initWithFrame(CGRect frame) override;

    static CGFloat heightForMainScreen();
    static CGFloat homeIndicatorHeightForMainScreen();

    // "9:41" unless set.
    const std::string& timeText() const { return _timeText; }
    void setTimeText(std::string text);
    // In [0, 1]; 1 unless set.
    CGFloat batteryLevel() const { return _batteryLevel; }
    void setBatteryLevel(CGFloat level);

    void layoutSubviews() override;
    // The battery's outline is a resolved colour: it is set again for new traits.
    void traitCollectionDidChange(UITraitCollection* previous) override { setNeedsLayout(); }

private:
    std::string _timeText = "9:41";
    CGFloat _batteryLevel = 1;
    Ref<UILabel> _time;
    Ref<UIView> _battery;
    Ref<UIView> _batteryFill;
    Ref<UIView> _batteryCap;
};
