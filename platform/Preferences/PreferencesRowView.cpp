/*
 * Builds a list row out of plain views, fills it with content and turns a touch into a selection.
 * initWithFrame makes the views once; configure stores the row's index and content and asks for
 * layout, where layoutSubviews places everything from the current bounds and the kind of image.
 * Touches drive the highlight, and an accepted one carries the stored index up the responder
 * chain. Until configure has run, that index is 0.
 */
#include <Preferences/PreferencesRowView.h>

#include <Preferences/PreferencesListController.h>
#include <QuartzCore/CALayer.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIFont.h>
#include <UIKit/UIImage.h>

OBJC_IMPLEMENT(PreferencesRowView)

PreferencesRowView* PreferencesRowView::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return nullptr;
    _iconPlate = UIView::alloc()->initWithFrame(CGRectMake(0, 0, kIconSize, kIconSize));
    _iconPlate->layer()->setCornerRadius(7);
    _iconPlate->layer()->setCornerCurve(kCACornerCurveContinuous);
    // A corner radius alone does not trim subviews; clipping gives a full-size icon the plate's
    // rounded shape.
    _iconPlate->setClipsToBounds(true);
    _iconPlate->setUserInteractionEnabled(false);
    addSubview(_iconPlate);

    _icon = UIImageView::alloc()->initWithFrame(_iconPlate->bounds());
    _icon->setContentMode(UIViewContentModeScaleAspectFit);
    _icon->setTintColor(UIColor::whiteColor());
    _iconPlate->addSubview(_icon);

    _title = UILabel::alloc()->initWithFrame(CGRectZero);
    _title->setFont(UIFont::systemFontOfSize(17));
    _title->setTextColor(UIColor::labelColor());
    addSubview(_title);

    _chevron = UILabel::alloc()->initWithFrame(CGRectZero);
    _chevron->setText(std::string("\u203A"));
    _chevron->setFont(UIFont::systemFontOfSize_weight(22, UIFontWeightSemibold));
    _chevron->setTextColor(UIColor::tertiaryLabelColor());
    _chevron->setTextAlignment(NSTextAlignmentRight);
    addSubview(_chevron);
    return this;
}

void PreferencesRowView::configure(size_t index, const std::string& title, UIImage* icon,
                                   UIColor* iconColor) {
    _index = index;
    _title->setText(title);
    _icon->setImage(icon);
    _iconPlate->setBackgroundColor(iconColor);
    // Layout depends on the kind of image, so a new icon needs a new pass even when the bounds
    // stay the same.
    setNeedsLayout();
}

void PreferencesRowView::setHighlighted(bool highlighted) {
    _highlighted = highlighted;
    setBackgroundColor(highlighted ? UIColor::colorWithWhite_alpha(0.5, 0.25).get() : nullptr);
}

void PreferencesRowView::touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) {
    setHighlighted(true);
}

void PreferencesRowView::touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) {
    // Cleared before the tests below, so a touch that ends outside the row leaves no highlight
    // behind.
    setHighlighted(false);
    if (touches.empty() || !pointInside_withEvent(touches.front()->locationInView(this), event))
        return;
    // The nearest list controller takes the selection and ends the walk; with none in the chain,
    // the touch has no further effect.
    for (UIResponder* responder = nextResponder(); responder;
         responder = responder->nextResponder()) {
        if (responder->isKindOfClass(PreferencesListController::objcClass())) {
            // Held for the call: selecting may take the list off the screen.
            Ref<PreferencesRowView> protector(this);
            static_cast<PreferencesListController*>(responder)->rowSelected(_index);
            return;
        }
    }
}

void PreferencesRowView::touchesCancelled_withEvent(const UITouchSet& touches, UIEvent* event) {
    setHighlighted(false);
}

void PreferencesRowView::layoutSubviews() {
    const CGSize size = bounds().size;
    const CGFloat iconTop = (size.height - kIconSize) / 2;
    _iconPlate->setFrame(CGRectMake(kInset, iconTop, kIconSize, kIconSize));
    // A bundle's own icon fills its square; a symbol sits inset on its colour.
    const bool symbol = _icon->image() && _icon->image()->isSymbolImage();
    _icon->setFrame(symbol ? CGRectInset(_iconPlate->bounds(), 5, 5) : _iconPlate->bounds());
    const CGFloat titleLeft = kInset + kIconSize + 14;
    constexpr CGFloat kChevronWidth = 20;
    // In a row 390 points wide the title starts at 16 + 29 + 14 = 59 and is 390 - 59 - 20 - 16 =
    // 295 wide, so it ends at 354, where the chevron begins.
    _title->setFrame(CGRectMake(titleLeft, 0, size.width - titleLeft - kChevronWidth - kInset,
                                size.height));
    _chevron->setFrame(CGRectMake(size.width - kInset - kChevronWidth, 0, kChevronWidth,
                                  size.height));
}
