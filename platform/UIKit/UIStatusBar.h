// UIStatusBar: the strip at the top of the screen with the time, signal, Wi-Fi and the battery,
// which the window shows in front of everything it holds.
//
// Its shape is the device's for the main screen (UIScreen.h):
//   notched phones    47 points (59 on phones 430 points wide or more, 44 on ones narrower than
//                     390); the time centred in the left third, signal, Wi-Fi and battery in the
//                     right third; a home indicator of 34 points below.
//   home-button phone 20 points: signal and Wi-Fi at the left, the time centred, the battery at
//                     the right; no home indicator.
//   tablets           24 points: the time and the date ("Tue Jan 5", from the device's clock)
//                     at the left, Wi-Fi and the battery at the right; a home indicator of 20.
// A phone turned to landscape shows none (height 0), over a home indicator of 21 where it has no
// home button; a tablet keeps its bar.
// Its text and glyphs are black in light mode and white in dark mode. It takes no touches. Main
// thread only.
#pragma once

#include <UIKit/UIView.h>

#include <string>

class UIImageView;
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

    UILabel* timeLabel() const { return _time.get(); }
    // Shown on tablets only; nil elsewhere.
    UILabel* dateLabel() const { return _date.get(); }
    // Nil on tablets, which show no signal.
    UIImageView* signalView() const { return _signal.get(); }
    UIImageView* wifiView() const { return _wifi.get(); }
    UIView* batteryView() const { return _battery.get(); }

    // The date as the tablets' bar shows it: "Tue Jan 5" for the device's clock now.
    static std::string dateText();

    void layoutSubviews() override;
    // The battery's outline is a resolved colour: it is set again for new traits.
    void traitCollectionDidChange(UITraitCollection* previous) override { setNeedsLayout(); }

private:
    Ref<UIImageView> makeGlyph(const char* symbol);

    std::string _timeText = "9:41";
    CGFloat _batteryLevel = 1;
    Ref<UILabel> _time;
    Ref<UILabel> _date;
    Ref<UIImageView> _signal;
    Ref<UIImageView> _wifi;
    Ref<UIView> _battery;
    Ref<UIView> _batteryFill;
    Ref<UIView> _batteryCap;
};
