// ZVTappableView: the framework's own tappable surface (the home screen's entries, the tutorial's
// button). A touch that begins on it dims it; one that ends inside its bounds runs its action
// once; one that ends outside, or is cancelled, runs nothing. The view is held while its action
// runs. Main thread.
#pragma once

#include <UIKit/UIView.h>

#include <functional>

class ZVTappableView : public UIView {
    OBJC_CLASS(ZVTappableView, UIView)

public:
    ZVTappableView* initWithFrame(CGRect frame) override;

    void setAction(std::function<void()> action) { _action = std::move(action); }

    void touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled_withEvent(const UITouchSet& touches, UIEvent* event) override;

private:
    void setPressed(bool pressed);

    std::function<void()> _action;
    bool _pressed = false;
};
