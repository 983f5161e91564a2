// UISwitch: an on/off control of the device's size (51 x 31 points, whatever frame it is given).
//
// A tap flips it (animated) and sends ValueChanged, then TouchUpInside. setOn changes the value
// without sending anything. It is drawn as a rounded track (onTintColor, system green, when on;
// a light grey when off) with a white thumb that slides from one end to the other. Main thread
// only.
#pragma once

#include <UIKit/UIControl.h>

class UISwitch : public UIControl {
    OBJC_CLASS_WITH_INIT(UISwitch, UIControl)

    static constexpr CGSize kSize{51, 31};

    UISwitch();
    ~UISwitch() override;

    UISwitch* initWithFrame(CGRect frame) override;
    UISwitch* init();

    bool on() const { return _on; }
    bool isOn() const { return _on; }
    void setOn(bool on) { setOn_animated(on, false); }
    void setOn_animated(bool on, bool animated);
    // nil: system green.
    UIColor* onTintColor() const;
    void setOnTintColor(UIColor* color);
    UIView* thumbView() const { return _thumb.get(); }

    CGSize intrinsicContentSize() override { return kSize; }
    CGSize sizeThatFits(CGSize) override { return kSize; }

protected:
    void touchUpInside() override;

private:
    void applyValue();

    bool _on = false;
    Ref<UIColor> _onTintColor;
    Ref<UIView> _thumb;
};
