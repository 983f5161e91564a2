// SBIconListView: one page of the home screen, its icons in a grid filled row by row from the
// top left, as SBIconGridLayout lays it for the main screen and the page's size.
//
// Icons on rows that do not fit above the dock are hidden. A page keeps at most the layout's
// capacity of icons; further ones in its list are not shown. Main thread only.
#pragma once

#include <SpringBoard/SBIconView.h>
#include <UIKit/UIView.h>
#include <objc/Ref.h>

#include <string>
#include <vector>

class SBIconListView : public UIView {
    OBJC_CLASS(SBIconListView, UIView)

public:
    // Replaces the icons with one per identifier (up to the page's capacity).
    void setIcons(const std::vector<std::string>& bundleIdentifiers);
    const std::vector<Ref<SBIconView>>& iconViews() const { return _iconViews; }
    // The identifiers shown, in order.
    std::vector<std::string> bundleIdentifiers() const;

    // The icons a page keeps on the main screen.
    static size_t capacity();

    void layoutSubviews() override;

private:
    std::vector<Ref<SBIconView>> _iconViews;
};
