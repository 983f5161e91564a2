#include "LUMToggleView.h"

#include <shared/LumioraContract.h>

#include <QuartzCore/CALayer.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIFont.h>
#include <UIKit/UIGestureRecognizer.h>
#include <UIKit/UIImage.h>
#include <UIKit/UITapGestureRecognizer.h>
#include <ZentrovaKit/ZVColours.h>
#include <ZentrovaKit/ZVLayout.h>
#include <ZentrovaKit/ZVPrefsManager.h>
#include <objc/message.h>

OBJC_IMPLEMENT_WITH_METHODS(LUMToggleView)

void LUMToggleView::objcMethods(Class cls) {
    objc::addMethod<&LUMToggleView::initWithFrame>(cls, "initWithFrame:");
    objc::addMethod<&LUMToggleView::disableAction>(cls, "disableAction");
    objc::addMethod<&LUMToggleView::enableAction>(cls, "enableAction");
    objc::addMethod<&LUMToggleView::updatingValue>(cls, "updatingValue");
    objc::addMethod<&LUMToggleView::touchesBegan_withEvent>(cls, "touchesBegan:withEvent:");
    objc::addMethod<&LUMToggleView::touchesEnded_withEvent>(cls, "touchesEnded:withEvent:");
    objc::addMethod<&LUMToggleView::touchesCancelled_withEvent>(cls, "touchesCancelled:withEvent:");
    objc::addMethod<&LUMToggleView::animateTouchEvent>(cls, "animateTouchEvent:");
    objc::addMethod<&LUMToggleView::traitCollectionDidChange>(cls, "traitCollectionDidChange:");
    objc::addMethod<&LUMToggleView::invokeHapticFeedback>(cls, "invokeHapticFeedback");
}

namespace {

// Sets both the size constraint and the corner radius: 90 / 2 = 45 makes the square view a circle.
constexpr CGFloat kDiscSide = 90;
constexpr CGFloat kIconSide = 35;
// The fade and the scaling start together, so a disc is still growing for 0.2 seconds after its
// fade has ended.
constexpr double kFadeDuration = 0.4;
constexpr double kScaleDuration = 0.6;

} // namespace

// A switch that was never stored reads as false, so a first visit shows "Disabled".
bool LUMToggleView::storedValue() {
    return ZVPrefsManager::sharedInstance()->boolForKey_defaultValue_ID(lumiora::kToggleKey, false,
                                                                        lumiora::kPrefsDomain);
}

// Must use the same key and domain as storedValue, or the view would read back an old value after
// each tap.
void LUMToggleView::storeValue(bool enabled) {
    ZVPrefsManager::sharedInstance()->setBool_forKey_ID(enabled, lumiora::kToggleKey,
                                                        lumiora::kPrefsDomain);
}

// Adds a disc at the top centre of this view, so two calls stack two discs in the same place, the
// later one in front. The disc is the return value and its symbol comes back through the icon
// reference.
Ref<UIView> LUMToggleView::makeDisc(UIColor* fill, UIColor* shadow, UIColor* border,
                                    Ref<UIImageView>& icon) {
    Ref<UIView> disc = UIView::alloc()->init();
    CALayer* layer = disc->layer();
    layer->setCornerRadius(kDiscSide / 2);
    disc->setBackgroundColor(fill);
    layer->setShadowOpacity(1.0);
    layer->setShadowOffset(CGSizeMake(0, 0));
    layer->setShadowRadius(8.0);
    // The shadow lies outside the disc's bounds and would be cut off if the layer masked to them.
    layer->setMasksToBounds(false);
    layer->setShadowColor(shadow->CGColor());
    layer->setBorderWidth(3.0);
    layer->setBorderColor(border->CGColor());
    // The disc has to be in the tree before it is constrained to this view's anchors.
    addSubview(disc);
    ZVLayout(disc).size(CGSizeMake(kDiscSide, kDiscSide));
    ZVLayout(disc).top_padding(topAnchor(), 0);
    ZVLayout(disc).x(centerXAnchor());

    icon = UIImageView::alloc()->init();
    icon->setContentMode(UIViewContentModeScaleAspectFit);
    icon->setTintColor(UIColor::whiteColor());
    icon->setImage(UIImage::systemImageNamed("power"));
    disc->addSubview(icon);
    ZVLayout(icon).size(CGSizeMake(kIconSide, kIconSide));
    ZVLayout(icon).x_y(disc->centerXAnchor(), disc->centerYAnchor());
    return disc;
}

LUMToggleView* LUMToggleView::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return nullptr;
    setIsEnabled(storedValue());

    _enabledView = makeDisc(ZVColours::enabledColour(), ZVColours::enabledShadowColour(),
                            ZVColours::enabledBorderColour(), _enabledIcon);
    _disabledView = makeDisc(ZVColours::disabledColour(), ZVColours::disabledShadowColour(),
                             ZVColours::disabledBorderColour(), _disabledIcon);

    _statusLabel = UILabel::alloc()->init();
    _statusLabel->setTextAlignment(NSTextAlignmentCenter);
    _statusLabel->setTextColor(UIColor::tertiaryLabelColor());
    _statusLabel->setFont(UIFont::systemFontOfSize_weight(14, UIFontWeightBold));
    addSubview(_statusLabel);
    ZVLayout(_statusLabel).x(centerXAnchor());
    ZVLayout(_statusLabel).bottom_padding(bottomAnchor(), 0);

    _enabledView->setAlpha(_isEnabled ? 1.0 : 0.0);
    _disabledView->setAlpha(_isEnabled ? 0.0 : 1.0);
    _statusLabel->setText(_isEnabled ? "Enabled" : "Disabled");

    _disabledView->addGestureRecognizer(UITapGestureRecognizer::alloc()->initWithTarget_action(
        this, sel_registerName("disableAction")));
    _enabledView->addGestureRecognizer(UITapGestureRecognizer::alloc()->initWithTarget_action(
        this, sel_registerName("enableAction")));
    return this;
}

// From "Disabled", a tap stores true; updatingValue then reads true, takes the enabled disc's
// alpha from 0 to 1 and the other's from 1 to 0.
void LUMToggleView::disableAction() {
    objc_msgSend<void>(this, sel_registerName("invokeHapticFeedback"));
    // Must come before updatingValue, which knows the new state only from the store.
    storeValue(true);
    objc_msgSend<void>(this, sel_registerName("updatingValue"));
}

void LUMToggleView::enableAction() {
    objc_msgSend<void>(this, sel_registerName("invokeHapticFeedback"));
    storeValue(false);
    // Shrinks the disc at once, from 90 to 81 points across, so that updatingValue has a scale to
    // animate back from while the disc fades out. Switching on has no such step.
    _enabledView->setTransform(CGAffineTransformMakeScale(0.9, 0.9));
    objc_msgSend<void>(this, sel_registerName("updatingValue"));
}

void LUMToggleView::updatingValue() {
    // If the write did not take effect, this reads the old value and the view stays as it was.
    setIsEnabled(storedValue());
    // Each block keeps the view alive until the animation system lets the block go.
    Ref<LUMToggleView> self = this;
    // Copied so that the fade and the label use one reading, even if _isEnabled changes later.
    const bool on = _isEnabled;
    UIView::animateWithDuration_delay_options_animations_completion(
        kFadeDuration, 0, UIViewAnimationOptionCurveEaseOut,
        [self, on] {
            self->enabledView()->setAlpha(on ? 1.0 : 0.0);
            self->disabledView()->setAlpha(on ? 0.0 : 1.0);
        },
        nullptr);
    // Outside the blocks, so the text switches at once while the discs are still fading.
    _statusLabel->setText(on ? "Enabled" : "Disabled");
    UIView::animateWithDuration_delay_options_animations_completion(
        kScaleDuration, 0, UIViewAnimationOptionCurveEaseOut,
        [self] {
            // This class shrinks the enabled disc alone, so here the line changes nothing unless
            // other code has scaled the disabled one.
            self->disabledView()->setTransform(CGAffineTransformMakeScale(1.0, 1.0));
            self->enabledView()->setTransform(CGAffineTransformMakeScale(1.0, 1.0));
        },
        nullptr);
}

void LUMToggleView::touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) {
    UIView::touchesBegan_withEvent(touches, event);
    objc_msgSend<void>(this, sel_registerName("animateTouchEvent:"), true);
}

void LUMToggleView::touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) {
    UIView::touchesEnded_withEvent(touches, event);
    objc_msgSend<void>(this, sel_registerName("animateTouchEvent:"), false);
}

// By default UIKit cancels a view's touches once a tap is recognised, so a completed tap usually
// arrives here and not in touchesEnded. Both send false, which closes the true sent at the start.
void LUMToggleView::touchesCancelled_withEvent(const UITouchSet& touches, UIEvent* event) {
    UIView::touchesCancelled_withEvent(touches, event);
    objc_msgSend<void>(this, sel_registerName("animateTouchEvent:"), false);
}

// The touch handlers send this selector for each event, so the method must stay registered even
// with an empty body; without it the send would raise an unrecognised selector error.
void LUMToggleView::animateTouchEvent(bool) {}

void LUMToggleView::traitCollectionDidChange(UITraitCollection*) {
    // Traits can change before the discs exist (while UIView builds the view).
    if (!_enabledView || !_disabledView) return;
    // Touches colours alone. Alpha, text and transform keep their values, so a change of
    // appearance does not alter which disc is showing.
    _enabledView->setBackgroundColor(ZVColours::enabledColour());
    _enabledView->layer()->setShadowColor(ZVColours::enabledShadowColour()->CGColor());
    _enabledView->layer()->setBorderColor(ZVColours::enabledBorderColour()->CGColor());
    _disabledView->setBackgroundColor(ZVColours::disabledColour());
    _disabledView->layer()->setShadowColor(ZVColours::disabledShadowColour()->CGColor());
    _disabledView->layer()->setBorderColor(ZVColours::disabledBorderColour()->CGColor());
}

void LUMToggleView::invokeHapticFeedback() {
    // Held in a member so that the generator outlives this call; the next tap replaces it and
    // releases this one.
    _haptic = UIImpactFeedbackGenerator::alloc()->initWithStyle(UIImpactFeedbackStyleLight);
    _haptic->impactOccurred();
}
