// ZVTutorialPageIndicator: a row of dots, one per page, the current one in the accent colour.
// Its intrinsic size fits the dots. Main thread.
#pragma once

#include <UIKit/UIView.h>

#include <cstdint>

class ZVTutorialPageIndicator : public UIView {
    OBJC_CLASS(ZVTutorialPageIndicator, UIView)

public:
    int64_t numberOfPages() const { return int64_t(subviews().size()); }
    // Negative counts as 0.
    void setNumberOfPages(int64_t count);
    int64_t currentPage() const { return _currentPage; }
    // Clamped to the pages there are.
    void setCurrentPage(int64_t page);

    CGSize intrinsicContentSize() override;
    void layoutSubviews() override;

private:
    void colourDots();

    int64_t _currentPage = 0;
};
