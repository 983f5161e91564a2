// LUMToggleView: the pane's power switch. Two discs of one size at one place, the enabled disc
// shown while the tweak is on and the disabled disc while it is off, each with a white "power"
// symbol, and under them a label reading "Enabled" or "Disabled". A tap on the visible disc
// writes the opposite "toggleLumiora" to the settings store, plays a light haptic and
// cross-fades to the other disc. The view posts nothing: SpringBoard reads the switch when the
// tweak next loads.
//
// The view shows what the store holds after each write (it reads the value back), never what a
// tap meant to write. Main thread only.
#pragma once

#include <UIKit/UIImageView.h>
#include <UIKit/UIImpactFeedbackGenerator.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIView.h>
#include <objc/Ref.h>

class LUMToggleView : public UIView {
    OBJC_CLASS(LUMToggleView, UIView)

    // Builds the discs, symbols and label and shows the stored state without animation; nil when
    // UIView's initialiser gives nil.
    LUMToggleView* initWithFrame(CGRect frame) override;

    // The disabled disc's tap: switches the tweak on.
    void disableAction();
    // The enabled disc's tap: switches the tweak off.
    void enableAction();
    // Reads the switch again and animates the discs to it.
    void updatingValue();

    // Hand the call to UIView first, then send animateTouchEvent: (YES on began).
    void touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled_withEvent(const UITouchSet& touches, UIEvent* event) override;
    // A finger resting on a disc shows no pressed state: this does nothing.
    void animateTouchEvent(bool touching);
    // Takes the discs' colours again for the new appearance (layer colours do not follow it).
    void traitCollectionDidChange(UITraitCollection* previousTraitCollection) override;
    // Plays one light impact with a generator made for it.
    void invokeHapticFeedback();

    UIView* disabledView() const { return _disabledView.get(); }
    void setDisabledView(UIView* view) { _disabledView = view; }
    UIImageView* disabledIcon() const { return _disabledIcon.get(); }
    void setDisabledIcon(UIImageView* view) { _disabledIcon = view; }
    UIView* enabledView() const { return _enabledView.get(); }
    void setEnabledView(UIView* view) { _enabledView = view; }
    UIImageView* enabledIcon() const { return _enabledIcon.get(); }
    void setEnabledIcon(UIImageView* view) { _enabledIcon = view; }
    bool isEnabled() const { return _isEnabled; }
    void setIsEnabled(bool enabled) { _isEnabled = enabled; }
    UILabel* statusLabel() const { return _statusLabel.get(); }
    void setStatusLabel(UILabel* label) { _statusLabel = label; }
    UIImpactFeedbackGenerator* haptic() const { return _haptic.get(); }
    void setHaptic(UIImpactFeedbackGenerator* haptic) { _haptic = haptic; }

private:
    // One disc with its symbol: the layer settings in their order, added, constrained.
    Ref<UIView> makeDisc(UIColor* fill, UIColor* shadow, UIColor* border, Ref<UIImageView>& icon);
    static bool storedValue();
    static void storeValue(bool enabled);

    Ref<UIView> _disabledView;
    Ref<UIImageView> _disabledIcon;
    Ref<UIView> _enabledView;
    Ref<UIImageView> _enabledIcon;
    bool _isEnabled = false;
    Ref<UILabel> _statusLabel;
    Ref<UIImpactFeedbackGenerator> _haptic;
};
