/*
 * Keeps one boolean and shows it as the track's colour and the thumb's position. Code and taps
 * both change it through setOn_animated, which stores the value and lets applyValue redraw from
 * it, at once or inside an animation. Only the tap path, touchUpInside, sends an action.
 */
#include <UIKit/UISwitch.h>

#include <QuartzCore/CALayer.h>

OBJC_IMPLEMENT(UISwitch)

namespace {
constexpr CGFloat kThumb = 27;
constexpr CGFloat kInset = 2;

UIColor* offTrackColor() {
    static UIColor* const color =
        UIColor::colorWithDynamicProvider([](UITraitCollection* t) {
            return t && t->userInterfaceStyle() == UIUserInterfaceStyleDark
                       ? UIColor::colorWithRed_green_blue_alpha(120 / 255.0, 120 / 255.0,
                                                                128 / 255.0, 0.32)
                       : UIColor::colorWithRed_green_blue_alpha(120 / 255.0, 120 / 255.0,
                                                                128 / 255.0, 0.16);
        }).detach();
    return color;
}
} // namespace

UISwitch::UISwitch() = default;
UISwitch::~UISwitch() = default;

UISwitch* UISwitch::initWithFrame(CGRect frame) {
    // The origin of the given frame is kept and its size dropped.
    if (!UIControl::initWithFrame({frame.origin, kSize})) return nullptr;
    layer()->setCornerRadius(kSize.height / 2);
    _thumb = UIView::alloc()->initWithFrame({{kInset, kInset}, {kThumb, kThumb}});
    _thumb->setUserInteractionEnabled(false);
    _thumb->setBackgroundColor(UIColor::whiteColor());
    _thumb->layer()->setCornerRadius(kThumb / 2);
    _thumb->layer()->setShadowOpacity(0.2);
    _thumb->layer()->setShadowOffset({0, 3});
    _thumb->layer()->setShadowRadius(4);
    addSubview(_thumb);
    applyValue();
    return this;
}

UISwitch* UISwitch::init() {
    return static_cast<UISwitch*>(UIView::init());
}

UIColor* UISwitch::onTintColor() const {
    return _onTintColor ? _onTintColor.get() : UIColor::systemGreenColor();
}

void UISwitch::setOnTintColor(UIColor* color) {
    _onTintColor = color;
    applyValue();
}

void UISwitch::setOn_animated(bool on, bool animated) {
    // Setting the value it already has neither redraws nor starts an animation.
    if (on == _on) return;
    _on = on;
    if (!animated) {
        // Takes effect at once even when the caller is itself inside an animation block.
        UIView::performWithoutAnimation([this] { applyValue(); });
        return;
    }
    // The block holds its own reference, so the switch lives at least as long as the block does.
    Ref<UISwitch> self(this);
    UIView::animateWithDuration_delay_options_animations_completion(
        0.25, 0, UIViewAnimationOptionAllowUserInteraction, [self] { self->applyValue(); }, {});
}

void UISwitch::applyValue() {
    setBackgroundColor(_on ? onTintColor() : offTrackColor());
    // The thumb's x is 2 when off and 51 - 2 - 27 = 22 when on. It is null if a setter runs before
    // initWithFrame, which calls this again once the thumb exists.
    if (_thumb)
        _thumb->setFrame(
            {{_on ? kSize.width - kInset - kThumb : kInset, kInset}, {kThumb, kThumb}});
}

void UISwitch::touchUpInside() {
    // An action may release the switch, so it is held here. The value is flipped before the
    // actions are sent, so their handlers read the new one.
    Ref<UISwitch> protector(this);
    setOn_animated(!_on, true);
    sendActionsForControlEvents(UIControlEventValueChanged);
}
