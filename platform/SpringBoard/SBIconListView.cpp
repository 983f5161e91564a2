/*
 * Holds one page's icon views in list order and places them by index. setIcons() rebuilds the
 * views, and layoutSubviews() derives column and row from the current bounds, so a rotation only
 * needs a new layout pass.
 */
#include <SpringBoard/SBIconListView.h>

#include <SpringBoard/SBIconGridLayout.h>
#include <UIKit/UIScreen.h>

#include <algorithm>

OBJC_IMPLEMENT(SBIconListView)

size_t SBIconListView::capacity() {
    return static_cast<size_t>(
        SBIconGridLayout::forPage(UIScreen::mainScreen()->bounds().size).capacity);
}

// Identifiers past the capacity are dropped, so bundleIdentifiers() does not give them back.
void SBIconListView::setIcons(const std::vector<std::string>& bundleIdentifiers) {
    for (const Ref<SBIconView>& icon : _iconViews)
        icon->removeFromSuperview();
    _iconViews.clear();
    const size_t shown = std::min(bundleIdentifiers.size(), capacity());
    for (size_t i = 0; i < shown; ++i) {
        Ref<SBIconView> icon = SBIconView::alloc()->initWithBundleIdentifier(bundleIdentifiers[i]);
        addSubview(icon);
        _iconViews.push_back(icon);
    }
    setNeedsLayout();
}

std::vector<std::string> SBIconListView::bundleIdentifiers() const {
    std::vector<std::string> identifiers;
    for (const Ref<SBIconView>& icon : _iconViews)
        identifiers.push_back(icon->bundleIdentifier());
    return identifiers;
}

void SBIconListView::layoutSubviews() {
    const CGSize size = bounds().size;
    const SBIconGridLayout layout = SBIconGridLayout::forPage(size);
    const int rows = layout.visibleRows(size.height);
    for (size_t i = 0; i < _iconViews.size(); ++i) {
        // Index 9 is column 1, row 2 with 4 columns, but column 1, row 1 with 8.
        const int column = static_cast<int>(i % size_t(layout.columns));
        const int row = static_cast<int>(i / size_t(layout.columns));
        // Set on every pass, so icons hidden on a short page return on a taller one. Hidden icons
        // stay in the list and in bundleIdentifiers().
        _iconViews[i]->setHidden(row >= rows);
        _iconViews[i]->setFrame(layout.iconFrame(size, column, row));
    }
}
