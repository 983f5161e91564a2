// ZVTutorialPagesView: the tutorial's paging scroll view, holding one ZVTutorialPageView per
// record. Each layout pass (which follows every scroll) lays the pages side by side, each the
// size of the view, and tells its owner which page is shown. Main thread.
#pragma once

#include <UIKit/UILabel.h>
#include <UIKit/UIScrollView.h>
#include <ZentrovaKit/ZVTutorialData.h>

#include <cstdint>
#include <functional>
#include <vector>

class ZVTutorialPagesView : public UIScrollView {
    OBJC_CLASS(ZVTutorialPagesView, UIScrollView)

public:
    ZVTutorialPagesView* initWithFrame(CGRect frame) override;

    // One page per record, in order, replacing any before.
    void setPages(const std::vector<Ref<ZVTutorialData>>& pages);
    int64_t pageCount() const { return int64_t(subviews().size()); }
    // The page nearest to the content offset.
    int64_t shownPage() const;
    void scrollToPage(int64_t page);
    UILabel* descriptionLabelOfPage(int64_t page) const;

    // Runs after each layout with the page shown.
    void setOnLayout(std::function<void(int64_t page)> onLayout) {
        _onLayout = std::move(onLayout);
    }

    void layoutSubviews() override;

private:
    std::function<void(int64_t)> _onLayout;
};
