/*
 * Builds a bar with a blurred background, a centred title and an icon button at each side.
 * Subviews are added back to front, the blur first, so the title and the buttons draw over it.
 * Each is added before it is constrained, because a constraint between two views needs a common
 * ancestor when it is activated.
 */
#include <ZentrovaKit/ZVHeaderView.h>

#include <UIKit/UIBlurEffect.h>
#include <UIKit/UIFont.h>
#include <ZentrovaKit/ZVColours.h>
#include <ZentrovaKit/ZVLayout.h>

OBJC_IMPLEMENT(ZVHeaderView)

namespace {

constexpr double kButtonSide = 44;
constexpr double kButtonInset = 8;

} // namespace

ZVHeaderView* ZVHeaderView::initWithTitle_accent_leftIcon_leftAction_rightIcon_rightAction(
    std::optional<std::string> title, UIColor* accent, const std::string& leftIcon, SEL leftAction,
    const std::string& rightIcon, SEL rightAction) {
    if (!initWithFrame(CGRectZero)) return nullptr;
    // A null accent falls back to the framework's own; both buttons share the result.
    Ref<UIColor> tint = accent ? Ref<UIColor>(accent) : ZVColours::zentrovaAccentColour();

    _blurView = UIVisualEffectView::alloc()->initWithEffect(
        UIBlurEffect::effectWithStyle(UIBlurEffectStyleSystemMaterial).get());
    addSubview(_blurView.get());
    ZVLayout(_blurView.get()).fill();

    _titleLabel = UILabel::alloc()->init();
    _titleLabel->setFont(UIFont::systemFontOfSize_weight(20, UIFontWeightSemibold).get());
    _titleLabel->setTextColor(UIColor::labelColor());
    _titleLabel->setTextAlignment(NSTextAlignmentCenter);
    _titleLabel->setText(std::move(title));
    addSubview(_titleLabel.get());
    ZVLayout(_titleLabel.get()).x_y(centerXAnchor(), centerYAnchor());

    _leftButton = makeButton(leftIcon, leftAction, tint.get());
    ZVLayout(_leftButton.get()).leading_padding(leadingAnchor(), kButtonInset);
    _rightButton = makeButton(rightIcon, rightAction, tint.get());
    // Negative because the padding is added to the anchor: -8 puts the button's edge 8 points
    // inside the header's.
    ZVLayout(_rightButton.get()).trailing_padding(trailingAnchor(), -kButtonInset);
    return this;
}

// Adds the button to the header, fixes its size and centres it vertically; the caller still has to
// place it horizontally.
Ref<UIButton> ZVHeaderView::makeButton(const std::string& icon, SEL action, UIColor* accent) {
    Ref<UIButton> button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setImage_forState(UIImage::systemImageNamed(icon).get(), UIControlStateNormal);
    button->setTintColor(accent);
    // No target: the responder chain finds whoever shows the header.
    if (action)
        button->addTarget_action_forControlEvents(nullptr, action, UIControlEventTouchUpInside);
    addSubview(button.get());
    ZVLayout(button.get()).size({kButtonSide, kButtonSide});
    ZVLayout(button.get()).y(centerYAnchor());
    return button;
}
