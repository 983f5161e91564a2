/*
 * Fills a symbol and a label from one record at init, then places both by hand in each layout
 * pass. The symbol has a fixed size and distance from the top, and the text goes below it with a
 * height measured at the current width.
 */
#include "ZVTutorialPageView.h"

#include <UIKit/UIFont.h>
#include <ZentrovaKit/ZVColours.h>

#include <algorithm>

OBJC_IMPLEMENT(ZVTutorialPageView)

namespace {

constexpr double kSymbolSide = 72;
constexpr double kSymbolTop = 24;
constexpr double kTextGap = 24;
constexpr double kTextInset = 32;

} // namespace

ZVTutorialPageView* ZVTutorialPageView::initWithTutorialData(ZVTutorialData* data) {
    if (!initWithFrame(CGRectZero)) return nullptr;
    // A null record still gives a page with both subviews, just without image or text, so
    // layoutSubviews can use them unchecked.
    _symbolView = UIImageView::alloc()->initWithImage(
        data ? UIImage::systemImageNamed(data->icon()).get() : nullptr);
    _symbolView->setContentMode(UIViewContentModeScaleAspectFit);
    _symbolView->setTintColor(ZVColours::zentrovaAccentColour().get());
    addSubview(_symbolView.get());

    _textLabel = UILabel::alloc()->init();
    _textLabel->setFont(UIFont::systemFontOfSize(17).get());
    _textLabel->setTextColor(UIColor::labelColor());
    _textLabel->setTextAlignment(NSTextAlignmentCenter);
    _textLabel->setNumberOfLines(0);
    _textLabel->setLineBreakMode(NSLineBreakByWordWrapping);
    if (data) _textLabel->setText(data->tutorialDescription());
    addSubview(_textLabel.get());
    return this;
}

void ZVTutorialPageView::layoutSubviews() {
    const CGSize size = bounds().size;
    _symbolView->setFrame(
        {{(size.width - kSymbolSide) / 2, kSymbolTop}, {kSymbolSide, kSymbolSide}});
    // A page 320 wide leaves 320 - 64 = 256 for the text. The page starts with an empty frame, and
    // the max keeps the width from going negative there.
    const double textWidth = std::max(0.0, size.width - 2 * kTextInset);
    // Must come before the intrinsic height is read below, because the label wraps to this width
    // when it measures itself.
    _textLabel->setPreferredMaxLayoutWidth(textWidth);
    _textLabel->setFrame({{kTextInset, kSymbolTop + kSymbolSide + kTextGap},
                          {textWidth, _textLabel->intrinsicContentSize().height}});
}
