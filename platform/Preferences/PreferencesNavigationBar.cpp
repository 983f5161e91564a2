/*
 * Draws a bar with a centred title and a back label, and calls a handler when a touch ends in the
 * back area. setTitles() changes the texts and requests layout, while layoutSubviews() places both
 * labels from the current width.
 */
#include <Preferences/PreferencesNavigationBar.h>

#include <UIKit/UIColor.h>
#include <UIKit/UIFont.h>

OBJC_IMPLEMENT(PreferencesNavigationBar)

PreferencesNavigationBar* PreferencesNavigationBar::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return nullptr;
    setBackgroundColor(UIColor::systemGroupedBackgroundColor());
    _title = UILabel::alloc()->initWithFrame(CGRectZero);
    _title->setFont(UIFont::systemFontOfSize_weight(17, UIFontWeightSemibold));
    _title->setTextColor(UIColor::labelColor());
    _title->setTextAlignment(NSTextAlignmentCenter);
    addSubview(_title);
    _back = UILabel::alloc()->initWithFrame(CGRectZero);
    _back->setFont(UIFont::systemFontOfSize(17));
    _back->setTextColor(UIColor::systemBlueColor());
    addSubview(_back);
    return this;
}

void PreferencesNavigationBar::setTitles(const std::string& title, const std::string& backTitle) {
    _title->setText(title);
    // The arrow is only for display; the accessibility label leaves it out so that the plain title
    // is read.
    _back->setText("\u2039 " + backTitle);
    _back->setAccessibilityLabel(backTitle);
    setNeedsLayout();
}

void PreferencesNavigationBar::touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) {
    if (touches.empty()) return;
    const CGPoint point = touches.front()->locationInView(this);
    // Only where the first touch ends counts, with the edges included. The area starts at x = 0, 8
    // points left of the label.
    if (point.x < 0 || point.x > kBackWidth || point.y < kTop || point.y > kTop + kHeight) return;
    // The handler may drop the bar or replace _backHandler, so both the bar and a copy of the
    // function are held during the call.
    Ref<PreferencesNavigationBar> protector(this);
    if (std::function<void()> handler = _backHandler) handler();
}

void PreferencesNavigationBar::layoutSubviews() {
    const CGFloat width = bounds().size.width;
    _back->setFrame(CGRectMake(8, kTop, kBackWidth - 8, kHeight));
    // Reserving kBackWidth on both sides keeps the title centred in the bar.
    _title->setFrame(CGRectMake(kBackWidth, kTop, width - 2 * kBackWidth, kHeight));
}
