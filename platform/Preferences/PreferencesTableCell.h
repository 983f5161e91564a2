// PreferencesTableCell: one row of the Settings list: a table cell (UIKit's, the default style
// with a disclosure chevron) whose icon sits in a 29-point rounded square before the title. A
// bundle's own icon fills the square; a symbol is drawn inset in white on the square's colour.
// Main thread only.
#pragma once

#include <UIKit/UIImageView.h>
#include <UIKit/UITableViewCell.h>
#include <objc/Ref.h>

#include <optional>
#include <string>

class UIColor;
class UIImage;

class PreferencesTableCell : public UITableViewCell {
    OBJC_CLASS_WITH_INIT(PreferencesTableCell, UITableViewCell)

public:
    static constexpr CGFloat kIconSize = 29;
    static constexpr CGFloat kIconToTitle = 14;

    PreferencesTableCell*
    initWithStyle_reuseIdentifier(UITableViewCellStyle style,
                                  std::optional<std::string> identifier) override;
    PreferencesTableCell* init();

    // `icon` may be nil (the square then shows `iconColor` alone); `iconColor` nil: clear.
    void configure(const std::string& title, UIImage* icon, UIColor* iconColor);

    UIView* iconPlate() const { return _iconPlate.get(); }
    UIImageView* iconView() const { return _icon.get(); }

    void layoutSubviews() override;

private:
    Ref<UIView> _iconPlate;
    Ref<UIImageView> _icon;
};
