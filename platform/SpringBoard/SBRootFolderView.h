// SBRootFolderView: the home screen's content view: the pages in a paging scroll view, the page
// control above the dock, and the dock.
//
// Geometry (W x H the view's size, the main screen's in SpringBoard): the scroll view (an
// SBIconScrollView, paging) fills the view; page i (an SBIconListView) lies in its content at (i *
// W, 0, W, H), so the content is pages x W wide and H tall. The page control spans the width just
// above the dock.
//
// Reached by name: "scrollView" (the scroll view, as an object) and "_pageCountForPageControl"
// (the number of icon pages, int64_t). Whenever the view lays out its page control (every layout
// pass, and when pages are added or removed) it asks itself for the page count through
// objc_msgSend, never directly, so a hook on "_pageCountForPageControl" sees every query and
// the page control shows what the hook answers. Main thread only.
#pragma once

#include <SpringBoard/SBDockView.h>
#include <SpringBoard/SBIconListView.h>
#include <SpringBoard/SBIconScrollView.h>
#include <SpringBoard/SBPageControl.h>
#include <UIKit/UIScrollView.h>
#include <UIKit/UIView.h>
#include <objc/Ref.h>

#include <cstdint>
#include <string>
#include <vector>

class SBRootFolderView : public UIView {
    OBJC_CLASS_WITH_INIT(SBRootFolderView, UIView)

public:
    static constexpr CGFloat kPageControlGap = 4;

    SBRootFolderView* initWithFrame(CGRect frame) override;
    SBRootFolderView* init() { return initWithFrame(CGRectZero); }

    // Registered as "scrollView". Never nil after init.
    UIScrollView* scrollView() const { return _scrollView.get(); }
    SBPageControl* pageControl() const { return _pageControl.get(); }
    SBDockView* dockView() const { return _dock.get(); }
    const std::vector<Ref<SBIconListView>>& iconListViews() const { return _iconLists; }

    // Registered as "_pageCountForPageControl": the number of icon pages.
    int64_t _pageCountForPageControl() const;

    // Replaces the pages, one per list (the home screen always keeps at least one page), then
    // lays out the page control. A page whose icons are unchanged keeps its views.
    void setIconLists(const std::vector<std::vector<std::string>>& iconLists);
    void setDockIcons(const std::vector<std::string>& bundleIdentifiers);

    // The page shown: the scroll offset rounded to whole pages.
    int64_t currentPage() const;
    // Scrolls to page `index`, at once or (animated) on the clock; false (nothing moves) when
    // there is no such page. The page control's tap and scrub come here.
    bool scrollToPage(int64_t index, bool animated = false);
    // The page control's current dot follows the scroll offset.
    void scrollViewDidScroll();
    // The day may have changed: every icon that shows the date reads the device's clock again.
    void significantTimeChanged();

    void layoutSubviews() override;

private:
    // Asks for the page count through the runtime and shows it.
    void layoutPageControl();

    Ref<SBIconScrollView> _scrollView;
    Ref<SBPageControl> _pageControl;
    Ref<SBDockView> _dock;
    std::vector<Ref<SBIconListView>> _iconLists;
    // The width of the last layout pass (0 before the first).
    CGFloat _laidOutWidth = 0;
};
