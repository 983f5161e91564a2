/*
 * Turns a device profile and a page size into the numbers of the grid and the dock, then answers
 * geometry questions from them. forPage() picks the numbers; visibleRows() decides how many rows
 * fit, and both iconFrame() and slotNearest() build on it, so drawing and hit testing agree. All
 * of them need the same page size to give matching answers.
 */
#include <SpringBoard/SBIconGridLayout.h>

#include <algorithm>
#include <cmath>
#include <limits>

// The struct's defaults are the notched phone in portrait; each branch overrides only what
// differs. The device class comes from the profile and the orientation from the page, so turning a
// tablet never changes its icon size. A square page counts as portrait.
SBIconGridLayout SBIconGridLayout::forPage(const UIScreenProfile& profile, CGSize size) {
    SBIconGridLayout layout;
    const bool landscape = size.width > size.height;
    if (UIScreen::idiomOf(profile) == UIUserInterfaceIdiomPad) {
        const bool large = std::min(profile.size.width, profile.size.height) >= 1024;
        layout.iconSize = large ? 83.5 : 76;
        layout.columns = large ? (landscape ? 8 : 6) : (landscape ? 6 : 5);
        layout.rows = large ? (landscape ? 4 : 5) : (landscape ? 5 : 6);
        layout.capacity = 30;
        layout.spreadRows = true;
        layout.topInset = large ? 64 : 48;
        layout.sideInset = landscape ? (large ? 120 : 90) : (large ? 80 : 56);
        layout.dockCapacity = large ? 8 : 6;
        layout.dockHeight = layout.iconSize + 2 * 14;
        layout.dockMargin = large ? 12 : 10;
        layout.dockCornerRadius = large ? 30 : 26;
        layout.dockSizedToIcons = true;
        // 10 + 104 + 40 = 154 on the smaller tablets, so the last row ends 40 points above the
        // dock.
        layout.bottomReserve = layout.dockMargin + layout.dockHeight + 40;
        return layout;
    }
    if (landscape) {
        layout.columns = 8;
        layout.rows = 3;
        layout.topInset = 24;
        layout.sideInset = 70;
    } else if (UIScreen::hasHomeButton(profile)) {
        layout.topInset = 28;
        layout.bottomReserve = 96 + 30;
    } else if (profile.size.width >= 430) {
        layout.topInset = 84;
    }
    // Kept apart from the chain above because the dock is edge to edge in either orientation.
    if (UIScreen::hasHomeButton(profile)) {
        layout.dockMargin = 0;
        layout.dockCornerRadius = 0;
    }
    return layout;
}

SBIconGridLayout SBIconGridLayout::forPage(CGSize size) {
    return forPage(UIScreen::mainScreen()->profile(), size);
}

CGFloat SBIconGridLayout::mainScreenIconSize() {
    return forPage(UIScreen::mainScreen()->bounds().size).iconSize;
}

namespace {

// Height left for the rows after the first one.
CGFloat roomBelowFirstRow(const SBIconGridLayout& l, CGFloat height) {
    return height - l.topInset - l.bottomReserve - l.iconViewSize().height;
}

} // namespace

// The first row is always counted, and each further one needs a whole icon view's height. A 568
// point page with a home button leaves 568 - 28 - 126 - 80 = 334, and 334 / 80 gives 4 more, so 5
// rows.
int SBIconGridLayout::visibleRows(CGFloat height) const {
    const CGFloat room = roomBelowFirstRow(*this, height);
    // Written as a negation so that a NaN height also stops here instead of reaching the cast to
    // int.
    if (!(room > 0)) return 1;
    const auto below = static_cast<int>(std::floor(room / iconViewSize().height));
    return std::clamp(1 + below, 1, rows);
}

CGRect SBIconGridLayout::iconFrame(CGSize size, int column, int row) const {
    const CGSize icon = iconViewSize();
    // A 390 point page gives (390 - 54 - 60) / 3 = 92, so the last column ends at 363, one inset
    // from the edge.
    const CGFloat columnPitch =
        columns > 1 ? std::max(0.0, (size.width - 2 * sideInset - icon.width) / (columns - 1)) : 0;
    const int shown = visibleRows(size.height);
    const CGFloat maxPitch = spreadRows ? std::numeric_limits<CGFloat>::max() : kMaxRowPitch;
    // The room is shared among the rows that fit, so the pitch is never less than an icon view's
    // height and rows do not overlap: 334 / 4 = 83.5 on the 568 point page. Rows past the visible
    // ones continue at the same pitch.
    const CGFloat rowPitch =
        shown > 1 ? std::min(maxPitch, roomBelowFirstRow(*this, size.height) / (shown - 1))
                  : kMaxRowPitch;
    return CGRectMake(sideInset + column * columnPitch, topInset + row * rowPitch, icon.width,
                      icon.height);
}

int SBIconGridLayout::slotNearest(CGSize size, CGPoint point) const {
    const int shown = visibleRows(size.height);
    int best = 0;
    CGFloat bestDistance = std::numeric_limits<CGFloat>::max();
    for (int row = 0; row < shown; ++row)
        for (int column = 0; column < columns; ++column) {
            const CGRect f = iconFrame(size, column, row);
            const CGFloat dx = CGRectGetMidX(f) - point.x;
            // Measures to the middle of the square, leaving out the name below it. Squared
            // distances are enough for comparing, and on a tie the earlier slot wins.
            const CGFloat dy = f.origin.y + iconSize / 2 - point.y;
            const CGFloat distance = dx * dx + dy * dy;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = row * columns + column;
            }
        }
    // The slot may be empty or lie past the page's capacity: an 8 x 4 grid runs to 31 while a page
    // keeps 30.
    return best;
}

CGRect SBIconGridLayout::dockFrame(CGSize size, size_t icons) const {
    const CGFloat y = size.height - dockMargin - dockHeight;
    if (!dockSizedToIcons)
        return CGRectMake(dockMargin, y, size.width - 2 * dockMargin, dockHeight);
    // An empty dock is sized as if it held one icon: 76 + 2 * 16 = 108 wide on the smaller
    // tablets. Six icons give 6 * 76 + 7 * 16 = 568.
    const size_t shown = std::clamp<size_t>(icons, 1, size_t(dockCapacity));
    const CGFloat width =
        static_cast<CGFloat>(shown) * iconSize + static_cast<CGFloat>(shown + 1) * kPadDockSpacing;
    return CGRectMake((size.width - width) / 2, y, width, dockHeight);
}
