// SBPageControl: the row of dots above the dock, one per page, the current page's dot bright.
//
// The dots are kDotSize circles kDotSpacing apart (centre to centre), centred in the control;
// the current one is opaque white, the others translucent. Main thread only.
#pragma once

#include <UIKit/UIView.h>
#include <objc/Ref.h>

#include <cstdint>
#include <vector>

class SBPageControl : public UIView {
    OBJC_CLASS(SBPageControl, UIView)

public:
    static constexpr CGFloat kDotSize = 7;
    static constexpr CGFloat kDotSpacing = 16;
    static constexpr CGFloat kHeight = 26;
    static constexpr CGFloat kInactiveAlpha = 0.35;
    // More dots than this are not drawn: a page count beyond it counts as kMaxPages.
    static constexpr int64_t kMaxPages = 100;

    int64_t numberOfPages() const { return _numberOfPages; }
    // Clamped to [0, kMaxPages]. Keeps currentPage within the pages.
    void setNumberOfPages(int64_t pages);
    int64_t currentPage() const { return _currentPage; }
    // Clamped to the pages (0 when there are none).
    void setCurrentPage(int64_t page);

    const std::vector<Ref<UIView>>& dotViews() const { return _dots; }

    void layoutSubviews() override;

private:
    void updateDots();

    int64_t _numberOfPages = 0;
    int64_t _currentPage = 0;
    std::vector<Ref<UIView>> _dots;
};
