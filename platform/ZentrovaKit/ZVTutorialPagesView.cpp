/*
 * Keeps no page number of its own: the page shown is worked out from the content offset and the
 * width when asked for. Replacing the pages or scrolling to one requests a layout pass, which
 * frames the pages, sets the content size and then hands the page number to the callback.
 */
#include "ZVTutorialPagesView.h"

#include "ZVTutorialPageView.h"

#include <algorithm>
#include <cmath>

OBJC_IMPLEMENT(ZVTutorialPagesView)

ZVTutorialPagesView* ZVTutorialPagesView::initWithFrame(CGRect frame) {
    if (!UIScrollView::initWithFrame(frame)) return nullptr;
    setPagingEnabled(true);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    return this;
}

void ZVTutorialPagesView::setPages(const std::vector<Ref<ZVTutorialData>>& pages) {
    // Loops over a copy, because removeFromSuperview changes the list that subviews() returns.
    for (Ref<UIView> old : std::vector<Ref<UIView>>(subviews()))
        old->removeFromSuperview();
    for (const Ref<ZVTutorialData>& data : pages)
        addSubview(ZVTutorialPageView::alloc()->initWithTutorialData(data.get()));
    setNeedsLayout();
}

int64_t ZVTutorialPagesView::shownPage() const {
    const double width = bounds().size.width;
    // Before the first layout the width can be 0, and the division below would have no usable
    // result.
    if (!(width > 0) || pageCount() == 0) return 0;
    // At width 320 an offset of 500 is 1.56 pages and rounds to 2. The clamp covers offsets
    // dragged past either end.
    const double page = std::round(contentOffset().x / width);
    return std::clamp<int64_t>(int64_t(page), 0, pageCount() - 1);
}

void ZVTutorialPagesView::scrollToPage(int64_t page) {
    page = std::clamp<int64_t>(page, 0, std::max<int64_t>(pageCount() - 1, 0));
    setContentOffset({double(page) * bounds().size.width, 0});
    // Forcing the pass here lets the callback report the new page before this method returns.
    setNeedsLayout();
    layoutIfNeeded();
}

UILabel* ZVTutorialPagesView::descriptionLabelOfPage(int64_t page) const {
    if (page < 0 || page >= pageCount()) return nullptr;
    // The cast relies on the subviews being the pages that setPages added; a subview of another
    // kind would also upset pageCount.
    return static_cast<ZVTutorialPageView*>(subviews()[size_t(page)].get())->textLabel();
}

void ZVTutorialPagesView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    const CGSize size = bounds().size;
    for (size_t i = 0; i < subviews().size(); ++i)
        subviews()[i]->setFrame({{double(i) * size.width, 0}, size});
    setContentSize({double(subviews().size()) * size.width, size.height});
    if (_onLayout) _onLayout(shownPage());
}
