// ZVHeaderView: a header bar in place of a navigation bar: a blur of what lies under it, a title
// in the middle and a button at each end showing a system symbol in the accent colour.
//
// A button tap sends its selector to whoever shows the header, with no target: the action goes
// through UIApplication's sendAction:to:from:forEvent: up the responder chain from the button
// (the header, its superviews, the root view, its view controller, ...), and the first responder
// that implements the selector gets it. When nothing on the chain implements it nothing happens.
// The buttons are ordinary views: one at alpha 0 or hidden takes no taps. The pane sizes the bar
// (65 points tall in the settings pane); the title and buttons stay centred in its height.
// Main thread only.
#pragma once

#include <UIKit/UIButton.h>
#include <UIKit/UIColor.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIVisualEffectView.h>
#include <objc/runtime.h>

#include <optional>
#include <string>

class ZVHeaderView : public UIView {
    OBJC_CLASS(ZVHeaderView, UIView)

public:
    // `leftIcon` and `rightIcon` name system symbols (an unknown name shows an empty button);
    // a null action makes its button send nothing. nil `accent` tints with the accent colour of
    // ZVColours.
    ZVHeaderView* initWithTitle_accent_leftIcon_leftAction_rightIcon_rightAction(
        std::optional<std::string> title, UIColor* accent, const std::string& leftIcon,
        SEL leftAction, const std::string& rightIcon, SEL rightAction);

    // The blur behind the bar's content (a system material), filling the bar.
    UIVisualEffectView* blurView() const { return _blurView.get(); }
    UILabel* titleLabel() const { return _titleLabel.get(); }
    // 44 x 44 points each, at the leading and the trailing end.
    UIButton* leftButton() const { return _leftButton.get(); }
    UIButton* rightButton() const { return _rightButton.get(); }

private:
    Ref<UIButton> makeButton(const std::string& icon, SEL action, UIColor* accent);

    Ref<UIVisualEffectView> _blurView;
    Ref<UILabel> _titleLabel;
    Ref<UIButton> _leftButton;
    Ref<UIButton> _rightButton;
};
