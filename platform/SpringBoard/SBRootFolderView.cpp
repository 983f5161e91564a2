/*
 * Builds the scroll view, page control and dock once, then keeps one icon list view per page in
 * step with the lists it is handed. The number of those views bounds scrolling, sets the content
 * width and is the count reported for the page control. Page changes mark the layout dirty, and
 * the next layout pass places the frames. The current page is not stored but worked out from the
 * scroll offset.
 */
#include <SpringBoard/SBRootFolderView.h>

#include <objc/Weak.h>
#include <objc/message.h>

#include <algorithm>
#include <cmath>

OBJC_IMPLEMENT_WITH_METHODS(SBRootFolderView)

void SBRootFolderView::objcMethods(Class cls) {
    objc::addMethod<&SBRootFolderView::scrollView>(cls, "scrollView");
    // layoutPageControl sends this selector, so the name must be registered for the runtime to
    // find it.
    objc::addMethod<&SBRootFolderView::_pageCountForPageControl>(cls, "_pageCountForPageControl");
}

SBRootFolderView* SBRootFolderView::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return nullptr;
    _scrollView = SBIconScrollView::alloc()->initWithFrame(bounds());
    _scrollView->setPagingEnabled(true);
    _scrollView->setShowsHorizontalScrollIndicator(false);
    _scrollView->setShowsVerticalScrollIndicator(false);
    addSubview(_scrollView);

    _pageControl = SBPageControl::alloc()->init();
    // Weak: the control is the view's own.
    _pageControl->setPageHandler(
        [weak = Weak<SBRootFolderView>(this)](int64_t page, bool animated) {
            if (Ref<SBRootFolderView> self = weak.get()) self->scrollToPage(page, animated);
        });
    addSubview(_pageControl);

    _dock = SBDockView::alloc()->init();
    addSubview(_dock);
    setNeedsLayout();
    return this;
}

int64_t SBRootFolderView::_pageCountForPageControl() const {
    return static_cast<int64_t>(_iconLists.size());
}

void SBRootFolderView::setIconLists(const std::vector<std::vector<std::string>>& iconLists) {
    // Pages that keep their icons keep their views: a finger dragging one of them keeps it.
    while (_iconLists.size() > iconLists.size()) {
        // Popping drops only this vector's reference; the scroll view would still hold and show
        // the page.
        _iconLists.back()->removeFromSuperview();
        _iconLists.pop_back();
    }
    for (size_t i = 0; i < iconLists.size(); ++i) {
        // At most one step past the end: with 2 views and 4 lists, i = 2 and i = 3 each append
        // one, so back() is page i.
        if (i == _iconLists.size()) {
            _iconLists.push_back(SBIconListView::alloc()->init());
            _scrollView->addSubview(_iconLists.back());
        }
        if (_iconLists[i]->bundleIdentifiers() != iconLists[i])
            _iconLists[i]->setIcons(iconLists[i]);
    }
    setNeedsLayout();
    layoutPageControl();
}

void SBRootFolderView::setDockIcons(const std::vector<std::string>& bundleIdentifiers) {
    _dock->setIcons(bundleIdentifiers);
}

void SBRootFolderView::significantTimeChanged() {
    for (const Ref<SBIconListView>& page : _iconLists)
        for (const Ref<SBIconView>& icon : page->iconViews())
            icon->updateDate();
    // Dock icons are not in _iconLists, so they need their own pass.
    for (const Ref<SBIconView>& icon : _dock->iconViews())
        icon->updateDate();
}

int64_t SBRootFolderView::currentPage() const {
    const CGFloat width = _scrollView->bounds().size.width;
    // Guards the division below, and the clamp, whose upper bound would be -1 without pages.
    if (!(width > 0) || _iconLists.empty()) return 0;
    // At width 390, offset 600 gives 1.54 and so page 2; offset -250 rounds to -1 and is clamped
    // to 0.
    const auto page = static_cast<int64_t>(std::llround(_scrollView->contentOffset().x / width));
    return std::clamp<int64_t>(page, 0, static_cast<int64_t>(_iconLists.size()) - 1);
}

bool SBRootFolderView::scrollToPage(int64_t index, bool animated) {
    if (index < 0 || index >= static_cast<int64_t>(_iconLists.size())) return false;
    _scrollView->setContentOffset_animated(
        CGPointMake(static_cast<CGFloat>(index) * _scrollView->bounds().size.width, 0), animated);
    _scrollView->setNeedsLayout();
    return true;
}

void SBRootFolderView::scrollViewDidScroll() {
    _pageControl->setCurrentPage(currentPage());
}

void SBRootFolderView::layoutSubviews() {
    const CGRect b = bounds();
    const CGFloat width = b.size.width;
    const CGFloat height = b.size.height;

    // A new width (the screen turned) keeps the page shown.
    const int64_t shown = currentPage();
    // False on the first pass, which has no earlier width to compare with.
    const bool resized = _laidOutWidth > 0 && width != _laidOutWidth;
    _laidOutWidth = width;
    // The page had to be read before this: page 2 at width 390 is offset 780, which at width 844
    // would round to page 1.
    _scrollView->setFrame(b);
    for (size_t i = 0; i < _iconLists.size(); ++i)
        _iconLists[i]->setFrame(CGRectMake(static_cast<CGFloat>(i) * width, 0, width, height));
    _scrollView->setContentSize(
        CGSizeMake(static_cast<CGFloat>(_iconLists.size()) * width, height));
    // A removed page may have been the one shown; past the last page while a finger drags or
    // the content springs back is the rubber band, not a removed page.
    if (resized) _scrollView->setContentOffset(CGPointMake(static_cast<CGFloat>(shown) * width, 0));
    // Going from 3 pages to 2 at width 390 gives 390, so a resting offset of 780 is pulled back.
    // The floor of 0 covers having no pages.
    const CGFloat maxOffset = std::max(0.0, _scrollView->contentSize().width - width);
    if (_scrollView->contentOffset().x > maxOffset && !_scrollView->isDragging() &&
        !_scrollView->isDecelerating())
        _scrollView->setContentOffset(CGPointMake(maxOffset, 0));

    const CGRect dock = _dock->frameForScreen(b.size);
    _dock->setFrame(dock);
    _pageControl->setFrame(CGRectMake(0, dock.origin.y - kPageControlGap - SBPageControl::kHeight,
                                      width, SBPageControl::kHeight));
    // Comes last so that currentPage reads the settled width and offset.
    layoutPageControl();
}

void SBRootFolderView::layoutPageControl() {
    // A hook may answer 5 for 3 pages; currentPage still stays within 0 to 2.
    _pageControl->setNumberOfPages(
        objc_msgSend<int64_t>(this, SELECTOR("_pageCountForPageControl")));
    _pageControl->setCurrentPage(currentPage());
}
