/*
 * Builds a search field from three nested views and keeps what it shows in step with two strings.
 * The rounded field sits in the bar and holds the magnifying glass and one label, which serves for
 * both the text and the placeholder. Both setters go through showText, which fills the label and
 * asks for layout; layoutSubviews then gives the views their frames, so until the first layout the
 * field and the label have zero size.
 */
#include <UIKit/UISearchBar.h>

#include <QuartzCore/CALayer.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIFont.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIImageView.h>
#include <UIKit/UILabel.h>
#include <objc/message.h>

#include <algorithm>

OBJC_IMPLEMENT(UISearchBar)

namespace {

constexpr CGFloat kCornerRadius = 10;
constexpr CGFloat kGlassInset = 8;
constexpr CGFloat kGlassSide = 16;
constexpr CGFloat kTextGap = 6;

// The device's tertiary system fill, behind a search field's text.
UIColor* fieldColor() {
    // Made on the first call and detached from its Ref, so the pointer stays good for the life of
    // the process. A null trait collection gets the light value.
    static UIColor* const color =
        UIColor::colorWithDynamicProvider([](UITraitCollection* t) {
            const bool dark = t && t->userInterfaceStyle() == UIUserInterfaceStyleDark;
            return UIColor::colorWithRed_green_blue_alpha(118 / 255.0, 118 / 255.0, 128 / 255.0,
                                                          dark ? 0.24 : 0.12);
        }).detach();
    return color;
}

} // namespace

UISearchBar::UISearchBar() = default;
UISearchBar::~UISearchBar() = default;

UISearchBar* UISearchBar::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return nullptr;
    _field = UIView::alloc()->initWithFrame(CGRectZero);
    _field->setBackgroundColor(fieldColor());
    _field->layer()->setCornerRadius(kCornerRadius);
    _field->layer()->setCornerCurve(kCACornerCurveContinuous);
    _field->setUserInteractionEnabled(false);
    addSubview(_field);
    _glass = UIImageView::alloc()->initWithImage(UIImage::systemImageNamed("magnifyingglass"));
    _glass->setTintColor(UIColor::secondaryLabelColor());
    _field->addSubview(_glass);
    _label = UILabel::alloc()->initWithFrame(CGRectZero);
    _label->setFont(UIFont::systemFontOfSize(17));
    _field->addSubview(_label);
    showText();
    return this;
}

void UISearchBar::setText(std::string text) {
    // Equal text stops here, so a delegate that sets the same text again from inside its callback
    // does not start an endless round of calls.
    if (text == _text) return;
    _text = std::move(text);
    showText();
    // The delegate may drop the last reference to the bar while it handles the message, so one is
    // held until the call returns.
    Ref<UISearchBar> protector(this);
    Ref<NSObject> delegate = _delegate.lock();
    const SEL changed = SELECTOR("searchBar:textDidChange:");
    if (delegate && delegate->respondsToSelector(changed))
        objc_msgSend<void>(delegate.get(), changed, this, _text);
}

void UISearchBar::setPlaceholder(std::string placeholder) {
    _placeholder = std::move(placeholder);
    showText();
}

void UISearchBar::showText() {
    const bool empty = _text.empty();
    _label->setText(empty ? _placeholder : _text);
    _label->setTextColor(empty ? UIColor::secondaryLabelColor() : UIColor::labelColor());
    setNeedsLayout();
}

void UISearchBar::layoutSubviews() {
    const CGRect b = bounds();
    // A bar 56 points high gets a 36 point field at y = 10; one only 30 high gets a field of 30 at
    // y = 0, never one that sticks out.
    const CGFloat h = std::min(kFieldHeight, b.size.height);
    _field->setFrame({{0, (b.size.height - h) / 2}, {b.size.width, h}});
    _glass->setFrame({{kGlassInset, (h - kGlassSide) / 2}, {kGlassSide, kGlassSide}});
    // The text starts at 8 + 16 + 6 = 30. In a bar 320 wide the label gets 320 - 30 - 8 = 282, and
    // a very narrow bar gives 0, not a negative width.
    const CGFloat x = kGlassInset + kGlassSide + kTextGap;
    const CGFloat th = _label->intrinsicContentSize().height;
    _label->setFrame(
        {{x, (h - th) / 2}, {std::max<CGFloat>(0, b.size.width - x - kGlassInset), th}});
}
