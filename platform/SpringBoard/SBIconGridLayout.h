// SBIconGridLayout: how the home screen lays out for the main screen's kind of device
// (UIScreen: phone or tablet, home button or not) and a page of a given size, whose shape is the
// orientation (wider than tall: landscape).
//
//   device                          icon   portrait   landscape   a page holds   the dock holds
//   phone with a home button        60     4 x 6      -           24             4, edge to edge
//   notched phone                   60     4 x 6      8 x 3       24             4
//   tablet, shorter side < 1024     76     5 x 6      6 x 5       30             6
//   tablet, shorter side >= 1024    83.5   6 x 5      8 x 4       30             8
//   (columns x rows)
//
// A page keeps the same icons in either orientation; the grid of landscape may have room for
// more (8 x 4), and its last slots stay empty. On phones the rows are kMaxRowPitch apart, or
// closer where the page is short, and a page too short for all of them above the dock shows
// fewer rows (visibleRows): the icons that do not fit are hidden. On tablets the rows spread over
// the height between the status bar and the dock. The phones' dock spans the screen less its
// margins; the tablets' is sized to its icons and centred. Value type; any thread.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <UIKit/UIScreen.h>

#include <cstddef>

struct SBIconGridLayout {
    static constexpr CGFloat kMaxRowPitch = 100;
    static constexpr CGFloat kLabelGap = 4;
    static constexpr CGFloat kLabelHeight = 16;
    // The dock's icons are this far apart, and as far from its ends, on tablets.
    static constexpr CGFloat kPadDockSpacing = 16;

    CGFloat iconSize = 60;
    int columns = 4;
    int rows = 6;
    int capacity = 24;
    // From the page's top to the first row's top; from its sides to the outer columns.
    CGFloat topInset = 72;
    CGFloat sideInset = 27;
    // Kept clear at the bottom for the page control and the dock.
    CGFloat bottomReserve = 150;
    bool spreadRows = false;

    int dockCapacity = 4;
    CGFloat dockHeight = 96;
    // From the screen's sides and bottom; 0 with the corners square for the edge-to-edge dock.
    CGFloat dockMargin = 12;
    CGFloat dockCornerRadius = 30;
    bool dockSizedToIcons = false;

    // For a device of `profile` (its portrait size decides the kind) and a page of `size`.
    static SBIconGridLayout forPage(const UIScreenProfile& profile, CGSize size);
    // The main screen's.
    static SBIconGridLayout forPage(CGSize size);
    // The icon's size on the main screen, in either orientation.
    static CGFloat mainScreenIconSize();

    // An icon view: the square and its name underneath.
    CGSize iconViewSize() const { return {iconSize, iconSize + kLabelGap + kLabelHeight}; }
    // How many rows of icons fit on a page `height` tall (at least 1, at most `rows`).
    int visibleRows(CGFloat height) const;
    // The frame of the icon in `column` and `row` on a page of `size`.
    CGRect iconFrame(CGSize size, int column, int row) const;
    // The slot (column, row) nearest to `point` on a page of `size`, as an index into the page,
    // row by row: 0 ... columns x visibleRows - 1.
    int slotNearest(CGSize size, CGPoint point) const;
    // The dock's frame on a screen of `size` holding `icons` icons.
    CGRect dockFrame(CGSize size, size_t icons) const;
};
