/*
 * Shows one page of icons in a grid that tightens, then drops rows, as the page gets shorter.
 * setIcons creates the views and requests layout; layoutSubviews places them using the static
 * geometry functions, which depend only on the size passed in.
 */
#include <SpringBoard/SBIconListView.h>

#include <algorithm>
#include <cmath>

OBJC_IMPLEMENT(SBIconListView)

void SBIconListView::setIcons(const std::vector<std::string>& bundleIdentifiers) {
    for (const Ref<SBIconView>& icon : _iconViews)
        icon->removeFromSuperview();
    _iconViews.clear();
    const size_t shown = std::min(bundleIdentifiers.size(), static_cast<size_t>(kColumns * kRows));
    for (size_t i = 0; i < shown; ++i) {
        Ref<SBIconView> icon = SBIconView::alloc()->initWithBundleIdentifier(bundleIdentifiers[i]);
        addSubview(icon);
        _iconViews.push_back(icon);
    }
    setNeedsLayout();
}

namespace {

// Height left for the rows after the first one.
CGFloat roomBelowFirstRow(CGFloat height) {
    return height - SBIconListView::kTopInset - SBIconListView::kBottomReserve -
           SBIconView::iconViewSize().height;
}

} // namespace

int SBIconListView::rowsForHeight(CGFloat height) {
    const CGFloat room = roomBelowFirstRow(height);
    // Written as a negation so that a NaN height also ends here, before the conversion to int.
    if (!(room > 0)) return 1;
    const auto below = static_cast<int>(std::floor(room / SBIconView::iconViewSize().height));
    return std::clamp(1 + below, 1, kRows);
}

CGRect SBIconListView::iconFrame(CGSize size, int column, int row) {
    const CGSize icon = SBIconView::iconViewSize();
    // On a very narrow page the columns pile up at the left inset instead of running backwards.
    const CGFloat columnPitch =
        std::max(0.0, (size.width - 2 * kSideInset - icon.width) / (kColumns - 1));
    const int rows = rowsForHeight(size.height);
    // A single row has no pitch to compute, and rows - 1 would be zero. Otherwise rowsForHeight
    // ensures that the divided room is at least one icon's height.
    const CGFloat rowPitch =
        rows > 1 ? std::min(kRowPitch, roomBelowFirstRow(size.height) / (rows - 1)) : kRowPitch;
    return CGRectMake(kSideInset + column * columnPitch, kTopInset + row * rowPitch, icon.width,
                      icon.height);
}

void SBIconListView::layoutSubviews() {
    const CGSize size = bounds().size;
    const int rows = rowsForHeight(size.height);
    for (size_t i = 0; i < _iconViews.size(); ++i) {
        // Index 5 goes to column 1, row 1.
        const int column = static_cast<int>(i % kColumns);
        const int row = static_cast<int>(i / kColumns);
        // Hidden rather than removed, so the icons return when the page becomes taller.
        _iconViews[i]->setHidden(row >= rows);
        _iconViews[i]->setFrame(iconFrame(size, column, row));
    }
}
