/*
 * Draws the status bar from labels, glyph images and a battery made of three plain views, in one
 * of three arrangements picked from the main screen. The static height functions answer from the
 * screen alone and need no instance. initWithFrame creates just the views its arrangement uses,
 * and layoutSubviews relies on that when it places them. The setters store a value and ask for
 * layout, where the positions, the battery fill and the outline colour are all worked out.
 */
#include <UIKit/UIStatusBar.h>

#include <Foundation/NSCalendar.h>
#include <Foundation/NSDate.h>
#include <QuartzCore/CALayer.h>
#include <UIKit/UIFont.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIImageView.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIScreen.h>

#include <algorithm>
#include <array>

OBJC_IMPLEMENT(UIStatusBar)

namespace {
constexpr CGSize kBattery{25, 12};
constexpr CGSize kGlyph{17, 12};
constexpr CGFloat kGlyphGap = 5;
constexpr CGFloat kSideMargin = 28;
// The home-button phone's and the tablets' bars keep their content this far from the sides.
constexpr CGFloat kFlatMargin = 6;
constexpr CGFloat kPadMargin = 20;

enum class Shape { Notched, HomeButton, Pad };

// The idiom is tested first, so a tablet is Pad whether or not it has a home button.
Shape shapeOfMainScreen() {
    UIScreen* screen = UIScreen::mainScreen();
    if (screen->userInterfaceIdiom() == UIUserInterfaceIdiomPad) return Shape::Pad;
    return screen->hasHomeButton() ? Shape::HomeButton : Shape::Notched;
}
} // namespace

UIStatusBar::UIStatusBar() = default;
UIStatusBar::~UIStatusBar() = default;

CGFloat UIStatusBar::heightForMainScreen() {
    switch (shapeOfMainScreen()) {
    case Shape::Pad:
        return 24;
    case Shape::HomeButton:
        return UIInterfaceOrientationIsLandscape(UIScreen::mainScreen()->interfaceOrientation())
                   ? 0
                   : 20;
    // Notched phones leave the switch and are sized by their width below.
    case Shape::Notched:
        break;
    }
    UIScreen* screen = UIScreen::mainScreen();
    // Landscape is settled before the width is looked at. In portrait a width of 430 gives 59, 390
    // gives 47 and 375 gives 44.
    if (UIInterfaceOrientationIsLandscape(screen->interfaceOrientation())) return 0;
    const CGFloat width = screen->profile().size.width;
    if (width >= 430) return 59;
    return width >= 390 ? 47 : 44;
}

CGFloat UIStatusBar::homeIndicatorHeightForMainScreen() {
    switch (shapeOfMainScreen()) {
    case Shape::Pad:
        return 20;
    case Shape::HomeButton:
        return 0;
    case Shape::Notched:
        break;
    }
    return UIInterfaceOrientationIsLandscape(UIScreen::mainScreen()->interfaceOrientation()) ? 21
                                                                                             : 34;
}

std::string UIStatusBar::dateText() {
    static constexpr std::array<const char*, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    Ref<NSDate> now = NSDate::date();
    Ref<NSCalendar> calendar = NSCalendar::currentCalendar();
    // Weekdays and months count from 1 and the name tables from 0, hence the - 1 below: weekday 3
    // takes names[2], "Tuesday", cut to "Tue". A value out of range leaves its part out, so the
    // day number is there in any case.
    const int64_t weekday = calendar->component_fromDate(NSCalendarUnitWeekday, now.get());
    const int64_t month = calendar->component_fromDate(NSCalendarUnitMonth, now.get());
    const int64_t day = calendar->component_fromDate(NSCalendarUnitDay, now.get());
    const std::vector<std::string> names = calendar->weekdaySymbols();
    std::string text;
    if (weekday >= 1 && weekday <= 7) text = names[size_t(weekday - 1)].substr(0, 3) + " ";
    if (month >= 1 && month <= 12) text += std::string(kMonths[size_t(month - 1)]) + " ";
    return text + std::to_string(day);
}

Ref<UIImageView> UIStatusBar::makeGlyph(const char* symbol) {
    Ref<UIImageView> view = UIImageView::alloc()->initWithImage(UIImage::systemImageNamed(symbol));
    view->setContentMode(UIViewContentModeScaleAspectFit);
    view->setTintColor(UIColor::labelColor());
    // Only the size matters here; layoutSubviews sets the position.
    view->setFrame({{0, 0}, kGlyph});
    addSubview(view);
    return view;
}

UIStatusBar* UIStatusBar::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return nullptr;
    setUserInteractionEnabled(false);
    setOpaque(false);
    const Shape shape = shapeOfMainScreen();
    _time = UILabel::alloc()->initWithFrame(CGRectZero);
    _time->setFont(
        UIFont::systemFontOfSize_weight(shape == Shape::Notched ? 17 : 14, UIFontWeightSemibold));
    _time->setTextAlignment(NSTextAlignmentCenter);
    _time->setText(_timeText);
    addSubview(_time);
    // The date exists only on tablets and the signal glyph only on phones. layoutSubviews uses
    // _date in its Pad case and _signal in its HomeButton case without a null check, so those
    // cases must stay in step with this branch.
    if (shape == Shape::Pad) {
        _date = UILabel::alloc()->initWithFrame(CGRectZero);
        _date->setFont(UIFont::systemFontOfSize_weight(14, UIFontWeightSemibold));
        _date->setText(dateText());
        addSubview(_date);
    } else {
        _signal = makeGlyph("cellularbars");
    }
    _wifi = makeGlyph("wifi");

    _battery = UIView::alloc()->initWithFrame({{0, 0}, kBattery});
    _battery->layer()->setCornerRadius(3.5);
    _battery->layer()->setBorderWidth(1);
    // With no background only the border shows, so the fill inside reads as the charge.
    _battery->setBackgroundColor(nullptr);
    addSubview(_battery);
    _batteryFill = UIView::alloc()->initWithFrame(CGRectZero);
    _batteryFill->setBackgroundColor(UIColor::labelColor());
    _batteryFill->layer()->setCornerRadius(1.5);
    _battery->addSubview(_batteryFill);
    _batteryCap = UIView::alloc()->initWithFrame(CGRectZero);
    _batteryCap->setBackgroundColor(UIColor::labelColor());
    _batteryCap->setAlpha(0.4);
    // Added to the bar and not to the battery, as it stands outside the battery's outline;
    // layoutSubviews must therefore move both together.
    addSubview(_batteryCap);
    return this;
}

void UIStatusBar::setTimeText(std::string text) {
    _timeText = std::move(text);
    // Before initWithFrame there is no label yet; the text is kept and put into the label when
    // that is made.
    if (_time) _time->setText(_timeText);
    setNeedsLayout();
}

void UIStatusBar::setBatteryLevel(CGFloat level) {
    // Values outside the range are pulled to its ends: 1.3 becomes 1 and -0.2 becomes 0. The fill
    // width below depends on this to stay inside the outline.
    _batteryLevel = std::clamp(level, 0.0, 1.0);
    setNeedsLayout();
}

void UIStatusBar::layoutSubviews() {
    const CGRect b = bounds();
    const Shape shape = shapeOfMainScreen();
    // The line on which all items are centred. A notched bar of 47 points has it at 23.5 + 3 =
    // 26.5, a flat one of 20 at 10. The three extra points apply only above a height of 30.
    const CGFloat midY =
        shape == Shape::Notched && b.size.height > 30 ? b.size.height / 2 + 3 : b.size.height / 2;
    const CGSize t = _time->intrinsicContentSize();
    // Centres a view on midY: a glyph 12 high with midY 26.5 gets y = 20.5.
    auto place = [midY](UIView* view, CGFloat x, CGSize size) {
        view->setFrame({{x, midY - size.height / 2}, size});
    };

    // The right-hand group: [signal] wifi battery, laid from `left`.
    auto layRightGroup = [&](CGFloat left) {
        CGFloat x = left;
        // Without a signal glyph the group starts with Wi-Fi at `left`, so callers must leave the
        // signal out of the width they reserve.
        if (_signal) {
            place(_signal, x, kGlyph);
            x += kGlyph.width + kGlyphGap;
        }
        place(_wifi, x, kGlyph);
        x += kGlyph.width + kGlyphGap;
        place(_battery, x, kBattery);
        _batteryCap->setFrame({{x + kBattery.width + 1, midY - 2}, {1.5, 4}});
    };
    // The 25 points of the body, a gap of 1 and the cap's 1.5: 27.5 in all.
    const CGFloat batteryWidth = kBattery.width + 2.5;

    switch (shape) {
    case Shape::Notched: {
        // The notch splits the bar: the time centred in the left part, the glyphs in the right.
        const CGFloat part = b.size.width / 3;
        place(_time, kSideMargin / 2 + (part - t.width) / 2, t);
        // Two glyphs with their gaps and the battery take 2 * 22 + 27.5 = 71.5. On a bar 390 wide
        // each part is 130, so the group starts at 390 - 130 + (130 - 71.5) / 2 = 289.25.
        const CGFloat group = 2 * (kGlyph.width + kGlyphGap) + batteryWidth;
        layRightGroup(b.size.width - part + (part - group) / 2);
        break;
    }
    case Shape::HomeButton: {
        place(_time, (b.size.width - t.width) / 2, t);
        place(_signal, kFlatMargin, kGlyph);
        place(_wifi, kFlatMargin + kGlyph.width + kGlyphGap, kGlyph);
        // On a bar 375 wide the battery starts at 341.5 and its cap ends at 369, which leaves the
        // margin of 6.
        const CGFloat x = b.size.width - kFlatMargin - batteryWidth;
        place(_battery, x, kBattery);
        _batteryCap->setFrame({{x + kBattery.width + 1, midY - 2}, {1.5, 4}});
        break;
    }
    case Shape::Pad: {
        place(_time, kPadMargin, t);
        const CGSize d = _date->intrinsicContentSize();
        place(_date, kPadMargin + t.width + 6, d);
        // One glyph only, as tablets have no signal: 22 + 27.5 = 49.5, so on a bar 1024 wide the
        // group starts at 954.5.
        const CGFloat group = kGlyph.width + kGlyphGap + batteryWidth;
        layRightGroup(b.size.width - kPadMargin - group);
        break;
    }
    }
    // The fill keeps 2 points clear on each side: 21 points wide when full, 10.5 at a level of
    // 0.5, and 8 high.
    const CGFloat inner = (kBattery.width - 4) * _batteryLevel;
    _batteryFill->setFrame({{2, 2}, {inner, kBattery.height - 4}});
    // A layer's border colour is resolved, so it is set for the traits in force.
    _battery->layer()->setBorderColor(
        UIColor::labelColor()->colorWithAlphaComponent(0.35)->resolvedComponents(
            traitCollection()));
}
