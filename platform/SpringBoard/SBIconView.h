// SBIconView: one application on the home screen: a rounded square in the application's colour
// showing its face (SBApplicationCatalog: glyphs drawn by the system's symbols, the date, or its
// first letter), and its name underneath. Calendar's face reads the device's clock when the view
// is made and on updateDate().
//
// The view is iconSize() wide and iconSize() + kLabelGap + kLabelHeight tall, with the square at
// its top; the name may run wider than the view, centred under the square. Its inner views take
// no touches, so a touch anywhere on it reaches the icon view itself: the square darkens while a
// finger is down (highlighted), and a touch that ends on the icon sends "iconTapped:" (with the
// icon view) up the responder chain from the icon, where the root folder controller launches
// its application; not in edit mode. A cancelled touch sends nothing. Main thread only.
#pragma once

#include <UIKit/UIFont.h>
#include <UIKit/UIImageView.h>
#include <UIKit/UILabel.h>
#include <UIKit/UITouch.h>
#include <UIKit/UIView.h>
#include <objc/Ref.h>

#include <string>
#include <vector>

class SBIconView : public UIView {
    OBJC_CLASS_WITH_INIT(SBIconView, UIView)

public:
    // The square as the catalogue draws its faces; on the screen it is iconSize() wide, its face,
    // corners and glyphs scaled with it.
    static constexpr CGFloat kIconSize = 60;
    static constexpr CGFloat kCornerRadius = 13.5;
    static constexpr CGFloat kLabelGap = 4;
    static constexpr CGFloat kLabelHeight = 16;
    // How far the name may reach past the square on each side.
    static constexpr CGFloat kLabelOverhang = 12;

    // The square's size on the main screen (SBIconGridLayout: 60 on phones, larger on tablets).
    static CGFloat iconSize();
    static CGSize iconViewSize() { return {iconSize(), iconSize() + kLabelGap + kLabelHeight}; }

    SBIconView* initWithFrame(CGRect frame) override;
    SBIconView* init() { return initWithFrame(CGRectZero); }
    // A view showing the application `bundleIdentifier`, at the origin in its own size.
    SBIconView* initWithBundleIdentifier(const std::string& bundleIdentifier);

    const std::string& bundleIdentifier() const { return _bundleIdentifier; }
    UIView* iconImageView() const { return _square.get(); }
    // The letter of an application without glyphs; nil for the others.
    UILabel* glyphLabel() const { return _letter.get(); }
    // One per glyph, the first undermost; empty for the letter and the date.
    const std::vector<Ref<UIImageView>>& glyphViews() const { return _glyphViews; }
    // Calendar's face ("Tuesday" over "11"); nil for every other application.
    UILabel* weekdayLabel() const { return _weekday.get(); }
    UILabel* dayLabel() const { return _day.get(); }
    UILabel* labelView() const { return _label.get(); }

    // Shows the day of the device's clock on Calendar's face; nothing for other faces.
    void updateDate();
    // The dock shows no names.
    void setLabelHidden(bool hidden);

    bool isHighlighted() const { return _highlighted; }
    void setHighlighted(bool highlighted);

    // Edit mode: the minus badge shows at the square's top left and the icon jiggles, a small
    // rotation back and forth on the clock (kJiggleAngle each way, kJiggleSeconds a swing) that
    // repeats until editing ends; `phase` (seconds) puts icons out of step. A tap then launches
    // nothing.
    static constexpr double kJiggleAngle = 0.035;
    static constexpr double kJiggleSeconds = 0.13;
    static constexpr CGFloat kBadgeSize = 22;
    bool isEditing() const { return _editing; }
    void setEditing(bool editing, double phase = 0);
    // An icon taken off the screen stops editing: the clock would otherwise keep its endless
    // jiggle, and the icon with it, for good.
    void didMoveToWindow() override;
    UIView* deleteBadgeView() const { return _deleteBadge.get(); }

    void touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled_withEvent(const UITouchSet& touches, UIEvent* event) override;

    void layoutSubviews() override;

private:
    // Calendar's face, in points of the square.
    static constexpr CGFloat kWeekdayFontSize = 10;
    static constexpr CGFloat kWeekdayTop = 6;
    static constexpr CGFloat kWeekdayHeight = 13;
    static constexpr CGFloat kDayFontSize = 34;
    static constexpr CGFloat kDayTop = 15;

    static Ref<UILabel> makeLabel(UIFont* font, UIColor* color);

    std::string _bundleIdentifier;
    Ref<UIView> _square;
    Ref<UILabel> _letter;
    std::vector<Ref<UIImageView>> _glyphViews;
    // Points of the icon each glyph takes, in glyph order.
    std::vector<CGRect> _glyphFrames;
    Ref<UILabel> _weekday;
    Ref<UILabel> _day;
    Ref<UILabel> _label;
    // Black, translucent, over the square while highlighted.
    Ref<UIView> _highlight;
    bool _highlighted = false;
    Ref<UIView> _deleteBadge;
    bool _editing = false;
};
