// PreferencesRowView: one row of the Settings list: an icon in a rounded square, the title and a
// disclosure chevron. A touch that ends on the row selects it: the row sends its index to the
// controller that shows the list (PreferencesListController::rowSelected), found up the
// responder chain. Its inner views take no touches, so a tap on its title reaches the row.
// Main thread only.
#pragma once

#include <UIKit/UIImageView.h>
#include <UIKit/UILabel.h>
#include <UIKit/UITouch.h>
#include <UIKit/UIView.h>
#include <objc/Ref.h>

#include <cstddef>
#include <string>

class UIImage;

class PreferencesRowView : public UIView {
    OBJC_CLASS_WITH_INIT(PreferencesRowView, UIView)

public:
    static constexpr CGFloat kHeight = 44;
    static constexpr CGFloat kIconSize = 29;
    static constexpr CGFloat kInset = 16;

    PreferencesRowView* initWithFrame(CGRect frame) override;
    PreferencesRowView* init() { return initWithFrame(CGRectZero); }

    // `icon` may be nil (the square then shows `iconColor` alone); `iconColor` nil: clear.
    void configure(size_t index, const std::string& title, UIImage* icon, UIColor* iconColor);

    size_t index() const { return _index; }
    UILabel* titleLabel() const { return _title.get(); }
    UIImageView* iconView() const { return _icon.get(); }
    bool isHighlighted() const { return _highlighted; }

    void touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled_withEvent(const UITouchSet& touches, UIEvent* event) override;

    void layoutSubviews() override;

private:
    void setHighlighted(bool highlighted);

    size_t _index = 0;
    Ref<UIView> _iconPlate;
    Ref<UIImageView> _icon;
    Ref<UILabel> _title;
    Ref<UILabel> _chevron;
    bool _highlighted = false;
};
