// SBIconView: one application on the home screen: a rounded square in the application's colour
// with its first letter, and its name underneath.
//
// The view is kIconSize wide and kIconSize + kLabelGap + kLabelHeight tall, with the square at
// its top; the name may run wider than the view, centred under the square. Its inner views take
// no touches, so a touch anywhere on it reaches the icon view itself: the square darkens while a
// finger is down (highlighted), and a touch that ends on the icon launches its application
// through the root folder controller it belongs to (SBRootFolderController::iconTapped). A
// cancelled touch launches nothing. Main thread only.
#pragma once

#include <UIKit/UILabel.h>
#include <UIKit/UITouch.h>
#include <UIKit/UIView.h>
#include <objc/Ref.h>

#include <string>

class SBIconView : public UIView {
    OBJC_CLASS_WITH_INIT(SBIconView, UIView)

public:
    static constexpr CGFloat kIconSize = 60;
    static constexpr CGFloat kCornerRadius = 13.5;
    static constexpr CGFloat kLabelGap = 4;
    static constexpr CGFloat kLabelHeight = 16;
    // How far the name may reach past the square on each side.
    static constexpr CGFloat kLabelOverhang = 12;

    static CGSize iconViewSize() { return {kIconSize, kIconSize + kLabelGap + kLabelHeight}; }

    SBIconView* initWithFrame(CGRect frame) override;
    SBIconView* init() { return initWithFrame(CGRectZero); }
    // A view showing the application `bundleIdentifier`, at the origin in its own size.
    SBIconView* initWithBundleIdentifier(const std::string& bundleIdentifier);

    const std::string& bundleIdentifier() const { return _bundleIdentifier; }
    UIView* iconImageView() const { return _square.get(); }
    UILabel* glyphLabel() const { return _glyph.get(); }
    UILabel* labelView() const { return _label.get(); }
    // The dock shows no names.
    void setLabelHidden(bool hidden);

    bool isHighlighted() const { return _highlighted; }
    void setHighlighted(bool highlighted);

    void touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled_withEvent(const UITouchSet& touches, UIEvent* event) override;

    void layoutSubviews() override;

private:
    std::string _bundleIdentifier;
    Ref<UIView> _square;
    Ref<UILabel> _glyph;
    Ref<UILabel> _label;
    // Black, translucent, over the square while highlighted.
    Ref<UIView> _highlight;
    bool _highlighted = false;
};
