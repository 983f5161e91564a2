/*
 * Builds a table cell with an icon on a coloured rounded square and moves the title to make room
 * for it. The subviews are made once, in initWithStyle_reuseIdentifier; configure() fills them for
 * a row and asks for a new layout, in which layoutSubviews() sizes the icon by its kind.
 */
#include <Preferences/PreferencesTableCell.h>

#include <QuartzCore/CALayer.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIImage.h>
#include <UIKit/UILabel.h>
#include <objc/message.h>

OBJC_IMPLEMENT(PreferencesTableCell)

namespace {
constexpr CGFloat kLeadingMargin = 16;
constexpr CGFloat kSymbolInset = 5;
} // namespace

PreferencesTableCell*
PreferencesTableCell::initWithStyle_reuseIdentifier(UITableViewCellStyle style,
                                                    std::optional<std::string> identifier) {
    if (!UITableViewCell::initWithStyle_reuseIdentifier(style, std::move(identifier)))
        return nullptr;
    _iconPlate = UIView::alloc()->initWithFrame(CGRectMake(0, 0, kIconSize, kIconSize));
    _iconPlate->layer()->setCornerRadius(7);
    _iconPlate->layer()->setCornerCurve(kCACornerCurveContinuous);
    _iconPlate->setClipsToBounds(true);
    _iconPlate->setUserInteractionEnabled(false);
    contentView()->addSubview(_iconPlate);
    _icon = UIImageView::alloc()->initWithFrame(_iconPlate->bounds());
    _icon->setContentMode(UIViewContentModeScaleAspectFit);
    _icon->setTintColor(UIColor::whiteColor());
    _iconPlate->addSubview(_icon);
    setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    return this;
}

PreferencesTableCell* PreferencesTableCell::init() {
    // Sent as a message, so an override of the selector in the runtime is used here too.
    return static_cast<PreferencesTableCell*>(
        objc_msgSend<UITableViewCell*>(this, SELECTOR("initWithStyle:reuseIdentifier:"),
                                       UITableViewCellStyleDefault, std::optional<std::string>()));
}

void PreferencesTableCell::configure(const std::string& title, UIImage* icon, UIColor* iconColor) {
    // A reused cell still holds its last row, so title, icon and colour are all set, nil ones
    // included.
    textLabel()->setText(title);
    _icon->setImage(icon);
    _iconPlate->setBackgroundColor(iconColor);
    setNeedsLayout();
}

void PreferencesTableCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGFloat height = contentView()->bounds().size.height;
    _iconPlate->setFrame(
        CGRectMake(kLeadingMargin, (height - kIconSize) / 2, kIconSize, kIconSize));
    // A symbol is inset by 5 on each side, to 19 points; another image fills all 29.
    const bool symbol = _icon->image() && _icon->image()->isSymbolImage();
    _icon->setFrame(symbol ? CGRectInset(_iconPlate->bounds(), kSymbolInset, kSymbolInset)
                           : _iconPlate->bounds());
    // The title follows the square, as the device's Settings rows have it.
    UILabel* title = textLabel();
    CGRect f = title->frame();
    // The title starts at 16 + 29 + 14 = 59 and keeps its right edge: a frame from 16 to 316
    // becomes 257 wide. The width stops at 0 in a very narrow cell.
    const CGFloat left = kLeadingMargin + kIconSize + kIconToTitle;
    f.size.width = std::max<CGFloat>(0, CGRectGetMaxX(f) - left);
    f.origin.x = left;
    title->setFrame(f);
}
