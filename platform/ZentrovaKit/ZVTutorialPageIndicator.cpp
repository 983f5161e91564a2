/*
 * The subviews themselves serve as the page count, so setting the count adds or removes round dots
 * and the later steps walk that same list. A new count or current page recolours the dots at once,
 * while positions wait for the next layout pass, which centres the row using the width that
 * intrinsicContentSize reports.
 */
#include "ZVTutorialPageIndicator.h"

#include <QuartzCore/CALayer.h>
#include <ZentrovaKit/ZVColours.h>

#include <algorithm>

OBJC_IMPLEMENT(ZVTutorialPageIndicator)

namespace {

constexpr double kDot = 8;
constexpr double kGap = 9;

} // namespace

void ZVTutorialPageIndicator::setNumberOfPages(int64_t count) {
    count = std::max<int64_t>(count, 0);
    while (numberOfPages() > count)
        subviews().back()->removeFromSuperview();
    while (numberOfPages() < count) {
        Ref<UIView> dot = UIView::alloc()->initWithFrame({{0, 0}, {kDot, kDot}});
        dot->layer()->setCornerRadius(kDot / 2);
        addSubview(dot.get());
    }
    // A shrinking count pulls the current page back to the last dot: with page 4 current and 3
    // pages left it becomes 2. The inner max keeps the upper bound at 0 when no pages are left,
    // since std::clamp needs a low bound no higher than the high one.
    _currentPage = std::clamp<int64_t>(_currentPage, 0, std::max<int64_t>(count - 1, 0));
    colourDots();
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

void ZVTutorialPageIndicator::setCurrentPage(int64_t page) {
    _currentPage = std::clamp<int64_t>(page, 0, std::max<int64_t>(numberOfPages() - 1, 0));
    colourDots();
}

void ZVTutorialPageIndicator::colourDots() {
    for (int64_t i = 0; i < numberOfPages(); ++i)
        subviews()[size_t(i)]->setBackgroundColor(i == _currentPage
                                                      ? ZVColours::zentrovaAccentColour().get()
                                                      : UIColor::tertiaryLabelColor());
}

CGSize ZVTutorialPageIndicator::intrinsicContentSize() {
    const int64_t n = numberOfPages();
    // Three dots take 3 * 8 + 2 * 9 = 42 points. Without the zero case an empty row would come out
    // as -9 wide.
    return {n > 0 ? double(n) * kDot + double(n - 1) * kGap : 0, kDot};
}

void ZVTutorialPageIndicator::layoutSubviews() {
    const double width = intrinsicContentSize().width;
    double x = (bounds().size.width - width) / 2;
    const double y = (bounds().size.height - kDot) / 2;
    for (const Ref<UIView>& dot : subviews()) {
        dot->setFrame({{x, y}, {kDot, kDot}});
        x += kDot + kGap;
    }
}
