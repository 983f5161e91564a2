// PreferencesNavigationBar: the bar over a pushed Settings screen: its title in the middle and a
// back control ("‹" and the previous screen's title) on the left. A touch that ends on the back
// control runs the back handler. Main thread only.
#pragma once

#include <UIKit/UILabel.h>
#include <UIKit/UITouch.h>
#include <UIKit/UIView.h>
#include <objc/Ref.h>

#include <functional>
#include <string>

class PreferencesNavigationBar : public UIView {
    OBJC_CLASS_WITH_INIT(PreferencesNavigationBar, UIView)

public:
    static constexpr CGFloat kTop = 47;
    static constexpr CGFloat kHeight = 44;
    static constexpr CGFloat kBackWidth = 120;

    PreferencesNavigationBar* initWithFrame(CGRect frame) override;
    PreferencesNavigationBar* init() { return initWithFrame(CGRectZero); }

    void setTitles(const std::string& title, const std::string& backTitle);
    void setBackHandler(std::function<void()> handler) { _backHandler = std::move(handler); }
    UILabel* titleLabel() const { return _title.get(); }
    UILabel* backLabel() const { return _back.get(); }

    void touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void layoutSubviews() override;

private:
    Ref<UILabel> _title;
    Ref<UILabel> _back;
    std::function<void()> _backHandler;
};
