/*
 * Builds a list row out of nested views in one pass and wipes its content between uses. The
 * initialiser works from the outside in, because each constraint names anchors of views that
 * already exist: the card first, then the square and its symbol, then the preview, and last the
 * two labels, which are tied to both the square and the preview. Each view is stored through its
 * setter and read back through its getter, so the reuse step and the table's data source reach the
 * same objects.
 */
#include "LUMWallpaperCell.h"

#include <QuartzCore/CALayer.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIFont.h>
#include <ZentrovaKit/ZVColours.h>
#include <ZentrovaKit/ZVLayout.h>
#include <objc/message.h>

OBJC_IMPLEMENT_WITH_METHODS(LUMWallpaperCell)

void LUMWallpaperCell::objcMethods(Class cls) {
    // UIKit finds these methods by selector, so the string must match the signature: two
    // arguments, two colons.
    objc::addMethod<&LUMWallpaperCell::initWithStyle_reuseIdentifier>(
        cls, "initWithStyle:reuseIdentifier:");
    objc::addMethod<&LUMWallpaperCell::prepareForReuse>(cls, "prepareForReuse");
}

namespace {

constexpr CGFloat kSquare = 45;

Ref<UILabel> makeLabel(UIFont* font, UIColor* colour) {
    Ref<UILabel> label = UILabel::alloc()->init();
    label->setTextAlignment(NSTextAlignmentLeft);
    label->setFont(font);
    label->setTextColor(colour);
    return label;
}

} // namespace

LUMWallpaperCell*
LUMWallpaperCell::initWithStyle_reuseIdentifier(UITableViewCellStyle style,
                                                std::optional<std::string> reuseIdentifier) {
    // A nil result ends the method before any view is made, so a cell that is handed out has all
    // its views set.
    if (!UITableViewCell::initWithStyle_reuseIdentifier(style, std::move(reuseIdentifier)))
        return nullptr;
    layer()->setCornerRadius(10);
    layer()->setCornerCurve(kCACornerCurveContinuous);
    setClipsToBounds(true);

    // The card goes on the cell itself, not its content view.
    setBaseView(UIView::alloc()->init());
    baseView()->setBackgroundColor(ZVColours::secondaryColour());
    baseView()->setClipsToBounds(true);
    baseView()->layer()->setCornerRadius(15);
    baseView()->layer()->setCornerCurve(kCACornerCurveContinuous);
    addSubview(baseView());
    // Offsets are added to the anchor, so the trailing and bottom ones are negative to move
    // inward. In a row 70 points high the card is 70 - 5 - 5 = 60, which leaves 7.5 above and
    // below the 45-point square.
    ZVLayout(baseView()).top_padding(topAnchor(), 5);
    ZVLayout(baseView()).leading_padding(leadingAnchor(), 20);
    ZVLayout(baseView()).trailing_padding(trailingAnchor(), -20);
    ZVLayout(baseView()).bottom_padding(bottomAnchor(), -5);

    setIconView(UIView::alloc()->init());
    iconView()->layer()->setCornerRadius(13);
    iconView()->layer()->setCornerCurve(kCACornerCurveContinuous);
    baseView()->addSubview(iconView());
    ZVLayout(iconView()).size(CGSizeMake(kSquare, kSquare));
    ZVLayout(iconView()).y(baseView()->centerYAnchor());
    ZVLayout(iconView()).leading_padding(baseView()->leadingAnchor(), 10);

    setIcon(UIImageView::alloc()->init());
    icon()->setContentMode(UIViewContentModeScaleAspectFit);
    iconView()->addSubview(icon());
    ZVLayout(icon()).size(CGSizeMake(30, 30));
    ZVLayout(icon()).x_y(iconView()->centerXAnchor(), iconView()->centerYAnchor());

    setPreview(UIImageView::alloc()->init());
    preview()->layer()->setCornerRadius(13);
    preview()->layer()->setCornerCurve(kCACornerCurveContinuous);
    // Aspect fill scales the photo past the square, so the overflow must be clipped. A 390 x 844
    // photo becomes 45 x 97.4, of which 45 x 45 shows.
    preview()->setClipsToBounds(true);
    preview()->setContentMode(UIViewContentModeScaleAspectFill);
    baseView()->addSubview(preview());
    ZVLayout(preview()).size(CGSizeMake(kSquare, kSquare));
    ZVLayout(preview()).y(baseView()->centerYAnchor());
    ZVLayout(preview()).trailing_padding(baseView()->trailingAnchor(), -10);

    // Both labels end 10 points before the preview's trailing edge, so a long title runs on
    // over the preview's left part and, added later, draws above it.
    setTitleLabel(makeLabel(UIFont::systemFontOfSize_weight(17, UIFontWeightSemibold),
                            UIColor::labelColor()));
    baseView()->addSubview(titleLabel());
    ZVLayout(titleLabel()).leading_padding(iconView()->trailingAnchor(), 10);
    ZVLayout(titleLabel()).top_padding(iconView()->topAnchor(), 2);
    ZVLayout(titleLabel()).trailing_padding(preview()->trailingAnchor(), -10);

    setSubtitleLabel(makeLabel(UIFont::systemFontOfSize(14), UIColor::tertiaryLabelColor()));
    baseView()->addSubview(subtitleLabel());
    ZVLayout(subtitleLabel()).leading_padding(iconView()->trailingAnchor(), 10);
    ZVLayout(subtitleLabel()).bottom_padding(iconView()->bottomAnchor(), -2);
    ZVLayout(subtitleLabel()).trailing_padding(preview()->trailingAnchor(), -10);
    return this;
}

void LUMWallpaperCell::prepareForReuse() {
    // The superclass has its own reuse work, so its version must run too. Views, constraints and
    // interactions stay on the cell.
    UITableViewCell::prepareForReuse();
    icon()->setImage(nullptr);
    titleLabel()->setText(std::nullopt);
    subtitleLabel()->setText(std::nullopt);
    preview()->setImage(nullptr);
}
