/*
 * Keeps one dot view per page and turns touches on the row into page choices. setNumberOfPages()
 * and setCurrentPage() move the dots silently, while touches go through choose(), which also tells
 * the handler, so a host can follow scrolling without being called back. touchesBegan must come
 * first: it sets the start point and clears the scrubbing flag that the later touch methods read.
 */
#include <SpringBoard/SBPageControl.h>

#include <QuartzCore/CALayer.h>
#include <UIKit/UIColor.h>
#include <UIKit/UITouch.h>

#include <algorithm>
#include <cmath>

OBJC_IMPLEMENT(SBPageControl)

void SBPageControl::setNumberOfPages(int64_t pages) {
    // Clamped before the comparison, so asking for 150 and then 200 pages changes nothing the
    // second time: both count as 100.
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
    // Clamps the old page to the new count and gives new dots their alpha: with page 4 of 5 shown,
    // a drop to 3 pages leaves page 2.
    setCurrentPage(_currentPage);
    setNeedsLayout();
}

void SBPageControl::setCurrentPage(int64_t page) {
    _currentPage = _numberOfPages == 0 ? 0 : std::clamp<int64_t>(page, 0, _numberOfPages - 1);
    updateDots();
}

void SBPageControl::updateDots() {
    for (size_t i = 0; i < _dots.size(); ++i)
        _dots[i]->setAlpha(static_cast<int64_t>(i) == _currentPage ? 1.0 : kInactiveAlpha);
}

CGRect SBPageControl::dotRowFrame() const {
    const CGRect b = bounds();
    const CGFloat rowWidth = static_cast<CGFloat>(_dots.size() + 2) * kDotSpacing;
    return CGRectMake((b.size.width - rowWidth) / 2, 0, rowWidth, b.size.height);
}

int64_t SBPageControl::pageAtX(CGFloat x) const {
    if (_numberOfPages == 0) return 0;
    // Each dot owns a cell kDotSpacing wide. In a 320-point control with 3 pages the cells start
    // at 136, so x = 170 gives floor(34 / 16) = 2, the last page; an x outside the row clamps to
    // an end.
    const CGFloat left =
        (bounds().size.width - static_cast<CGFloat>(_numberOfPages) * kDotSpacing) / 2;
    const auto page = static_cast<int64_t>(std::floor((x - left) / kDotSpacing));
    return std::clamp<int64_t>(page, 0, _numberOfPages - 1);
}

bool SBPageControl::pointInside_withEvent(CGPoint point, UIEvent* event) {
    return _numberOfPages > 1 && CGRectContainsPoint(dotRowFrame(), point);
}

void SBPageControl::choose(int64_t page, bool animated) {
    // The inner max keeps the upper bound from falling to -1 without pages, where std::clamp would
    // be undefined.
    page = std::clamp<int64_t>(page, 0, std::max<int64_t>(0, _numberOfPages - 1));
    if (page == _currentPage) return;
    setCurrentPage(page);
    // A copy: the handler may replace itself.
    if (PageHandler handler = _pageHandler) handler(page, animated);
}

void SBPageControl::touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) {
    if (touches.empty()) return;
    _touchStartX = touches.front()->locationInView(this).x;
    _scrubbing = false;
}

void SBPageControl::touchesMoved_withEvent(const UITouchSet& touches, UIEvent* event) {
    if (touches.empty()) return;
    const CGFloat x = touches.front()->locationInView(this).x;
    if (!_scrubbing && std::fabs(x - _touchStartX) > kScrubDistance) _scrubbing = true;
    if (_scrubbing) choose(pageAtX(x), false);
}

void SBPageControl::touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) {
    // A scrub has already chosen its page while moving, so lifting the finger must not step once
    // more.
    if (touches.empty() || _scrubbing) return;
    const CGFloat x = touches.front()->locationInView(this).x;
    const CGFloat left =
        (bounds().size.width - static_cast<CGFloat>(_numberOfPages) * kDotSpacing) / 2;
    const CGFloat currentCentre = left + (static_cast<CGFloat>(_currentPage) + 0.5) * kDotSpacing;
    // At either end the step is clamped back to the current page, and choose() then tells the
    // handler nothing.
    choose(_currentPage + (x < currentCentre ? -1 : 1), true);
}

void SBPageControl::touchesCancelled_withEvent(const UITouchSet& touches, UIEvent* event) {
    _scrubbing = false;
}

void SBPageControl::layoutSubviews() {
    const CGRect b = bounds();
    const CGFloat rowWidth = static_cast<CGFloat>(_dots.size()) * kDotSpacing;
    const CGFloat left = (b.size.width - rowWidth) / 2;
    for (size_t i = 0; i < _dots.size(); ++i) {
        const CGFloat centerX = left + (static_cast<CGFloat>(i) + 0.5) * kDotSpacing;
        _dots[i]->setFrame(
            CGRectMake(centerX - kDotSize / 2, (b.size.height - kDotSize) / 2, kDotSize, kDotSize));
    }
}
