#include <SpringBoard/SBIconView.h>

#include <QuartzCore/CALayer.h>
#include <SpringBoard/SBApplicationCatalog.h>
#include <SpringBoard/SBRootFolderController.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIFont.h>

OBJC_IMPLEMENT(SBIconView)

SBIconView* SBIconView::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return nullptr;
    _square = UIView::alloc()->initWithFrame(CGRectMake(0, 0, kIconSize, kIconSize));
    _square->layer()->setCornerRadius(kCornerRadius);
    _square->layer()->setCornerCurve(kCACornerCurveContinuous);
    _square->setClipsToBounds(true);
    addSubview(_square);

    _glyph = UILabel::alloc()->initWithFrame(_square->bounds());
    _glyph->setFont(UIFont::systemFontOfSize_weight(28, UIFontWeightSemibold));
    _glyph->setTextColor(UIColor::whiteColor());
    _glyph->setTextAlignment(NSTextAlignmentCenter);
    _square->addSubview(_glyph);

    _highlight = UIView::alloc()->initWithFrame(_square->bounds());
    _highlight->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.35));
    _highlight->setHidden(true);
    _square->addSubview(_highlight);
    _square->setUserInteractionEnabled(false);

    _label = UILabel::alloc()->initWithFrame(CGRectZero);
    _label->setFont(UIFont::systemFontOfSize(12));
    _label->setTextColor(UIColor::whiteColor());
    _label->setTextAlignment(NSTextAlignmentCenter);
    _label->setUserInteractionEnabled(false);
    addSubview(_label);
    return this;
}

SBIconView* SBIconView::initWithBundleIdentifier(const std::string& bundleIdentifier) {
    const CGSize size = iconViewSize();
    if (!initWithFrame(CGRectMake(0, 0, size.width, size.height))) return nullptr;
    _bundleIdentifier = bundleIdentifier;
    const SBApplicationCatalog::Entry entry = SBApplicationCatalog::entryFor(bundleIdentifier);
    _square->setBackgroundColor(UIColor::colorWithCGColor(entry.color));
    _glyph->setText(entry.glyph);
    _label->setText(entry.displayName);
    setNeedsLayout();
    return this;
}

void SBIconView::setLabelHidden(bool hidden) {
    _label->setHidden(hidden);
}

void SBIconView::setHighlighted(bool highlighted) {
    _highlighted = highlighted;
    _highlight->setHidden(!highlighted);
}

void SBIconView::touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) {
    setHighlighted(true);
}

void SBIconView::touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) {
    setHighlighted(false);
    if (touches.empty()) return;
    if (!pointInside_withEvent(touches.front()->locationInView(this), event)) return;
    // The controller is the next responder of the root folder view that holds this icon.
    for (UIResponder* responder = nextResponder(); responder;
         responder = responder->nextResponder()) {
        if (responder->isKindOfClass(SBRootFolderController::objcClass())) {
            // Held for the call: launching may take the icon off the screen.
            Ref<SBIconView> protector(this);
            static_cast<SBRootFolderController*>(responder)->iconTapped(_bundleIdentifier);
            return;
        }
    }
}

void SBIconView::touchesCancelled_withEvent(const UITouchSet& touches, UIEvent* event) {
    setHighlighted(false);
}

void SBIconView::layoutSubviews() {
    _square->setFrame(CGRectMake(0, 0, kIconSize, kIconSize));
    _glyph->setFrame(_square->bounds());
    _highlight->setFrame(_square->bounds());
    _label->setFrame(CGRectMake(-kLabelOverhang, kIconSize + kLabelGap,
                                kIconSize + 2 * kLabelOverhang, kLabelHeight));
}
