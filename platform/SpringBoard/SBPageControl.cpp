/*
 * Keeps a row of dot views in step with a page count and a current page. Both setters clamp what
 * they are given and work on the same dots: a new count adds or drops views and asks for a layout
 * pass, which places them, while the current page shows only in their opacity.
 */
#include <SpringBoard/SBPageControl.h>

#include <QuartzCore/CALayer.h>
#include <UIKit/UIColor.h>

#include <algorithm>

OBJC_IMPLEMENT(SBPageControl)

void SBPageControl::setNumberOfPages(int64_t pages) {
    pages = std::clamp<int64_t>(pages, 0, kMaxPages);
    if (pages == _numberOfPages) return;
    _numberOfPages = pages;
    while (static_cast<int64_t>(_dots.size()) > pages) {
        _dots.back()->removeFromSuperview();
        _dots.pop_back();
    }
    while (static_cast<int64_t>(_dots.size()) < pages) {
        Ref<UIView> dot = UIView::alloc()->initWithFrame(CGRectMake(0, 0, kDotSize, kDotSize));
        dot->setBackgroundColor(UIColor::whiteColor());
        dot->layer()->setCornerRadius(kDotSize / 2);
        dot->setUserInteractionEnabled(false);
        addSubview(dot);
        _dots.push_back(dot);
    }
    // The old page may now lie past the end: on page 4, a count cut from 5 to 3 moves it to 2.
    // This also gives new dots their opacity.
    setCurrentPage(_currentPage);
    setNeedsLayout();
}

void SBPageControl::setCurrentPage(int64_t page) {
    // Zero pages are handled apart because std::clamp needs a lower bound no greater than the
    // upper, which would be -1.
    _currentPage = _numberOfPages == 0 ? 0 : std::clamp<int64_t>(page, 0, _numberOfPages - 1);
    updateDots();
}

void SBPageControl::updateDots() {
    for (size_t i = 0; i < _dots.size(); ++i)
        _dots[i]->setAlpha(static_cast<int64_t>(i) == _currentPage ? 1.0 : kInactiveAlpha);
}

void SBPageControl::layoutSubviews() {
    const CGRect b = bounds();
    const CGFloat rowWidth = static_cast<CGFloat>(_dots.size()) * kDotSpacing;
    // Each dot is centred in a slot kDotSpacing wide: three dots in a width of 320 take 48, start
    // at 136 and have centres at 144, 160 and 176.
    const CGFloat left = (b.size.width - rowWidth) / 2;
    for (size_t i = 0; i < _dots.size(); ++i) {
        const CGFloat centerX = left + (static_cast<CGFloat>(i) + 0.5) * kDotSpacing;
        _dots[i]->setFrame(
            CGRectMake(centerX - kDotSize / 2, (b.size.height - kDotSize) / 2, kDotSize, kDotSize));
    }
}
