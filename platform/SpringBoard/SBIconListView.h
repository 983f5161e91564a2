// SBIconListView: one page of the home screen, its icons in a grid of kColumns columns, filled
// row by row from the top left.
//
// The grid is inset kSideInset from the page's sides and kTopInset from its top; its rows are
// kRowPitch apart, or closer where the page is too short for kRows of them above the dock. A page
// too short even for that holds fewer rows (rowsForHeight), and the icons that do not fit are
// hidden. A page keeps at most kColumns x kRows icons; further ones in its list are not shown.
// Main thread only.
#pragma once

#include <SpringBoard/SBIconView.h>
#include <UIKit/UIView.h>
#include <objc/Ref.h>

#include <string>
#include <vector>

class SBIconListView : public UIView {
    OBJC_CLASS(SBIconListView, UIView)

public:
    static constexpr int kColumns = 4;
    static constexpr int kRows = 6;
    static constexpr CGFloat kSideInset = 27;
    static constexpr CGFloat kTopInset = 72;
    static constexpr CGFloat kRowPitch = 100;
    // Kept clear at the bottom for the page control and the dock.
    static constexpr CGFloat kBottomReserve = 150;

    // Replaces the icons with one per identifier (up to the page's capacity).
    void setIcons(const std::vector<std::string>& bundleIdentifiers);
    const std::vector<Ref<SBIconView>>& iconViews() const { return _iconViews; }

    // How many rows of icons fit on a page `height` tall (at least 1, at most kRows).
    static int rowsForHeight(CGFloat height);
    // The frame of the icon in `column` and `row` for a page of `size`.
    static CGRect iconFrame(CGSize size, int column, int row);

    void layoutSubviews() override;

private:
    std::vector<Ref<SBIconView>> _iconViews;
};
