// SBPageControl: the row of dots above the dock, one per page, the current page's dot bright.
//
// The dots are kDotSize circles kDotSpacing apart (centre to centre), centred in the control;
// the current one is opaque white, the others translucent. The row takes touches (the control
// beside it does not, so a swipe there still pages): a tap moves one page towards the side of
// the current dot it falls on; a finger that moves more than kScrubDistance along the row scrubs,
// going at once to the page of the dot under it. Either tells the page handler. Main thread only.
#pragma once

#include <UIKit/UIView.h>
#include <objc/Ref.h>

#include <cstdint>
#include <functional>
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

    static constexpr CGFloat kScrubDistance = 8;

    const std::vector<Ref<UIView>>& dotViews() const { return _dots; }

    // Told the page the user asked for; `animated` for a tap, not for a scrub.
    using PageHandler = std::function<void(int64_t page, bool animated)>;
    void setPageHandler(PageHandler handler) { _pageHandler = std::move(handler); }

    // The dots' row, a dot's spacing wider on each side; touches elsewhere pass by.
    CGRect dotRowFrame() const;
    // The page of the dot nearest to `x` (the control's coordinates).
    int64_t pageAtX(CGFloat x) const;

    bool pointInside_withEvent(CGPoint point, UIEvent* event) override;
    void touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled_withEvent(const UITouchSet& touches, UIEvent* event) override;

    void layoutSubviews() override;

private:
    void updateDots();
    void choose(int64_t page, bool animated);

    PageHandler _pageHandler;
    CGFloat _touchStartX = 0;
    bool _scrubbing = false;

    int64_t _numberOfPages = 0;
    int64_t _currentPage = 0;
    std::vector<Ref<UIView>> _dots;
};
