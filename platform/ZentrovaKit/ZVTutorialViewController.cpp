/*
 * Shows the tutorial pages with a title above and dots and a button below; the button moves on a
 * page or, on the last one, dismisses the screen. The page number travels one way: a swipe or a
 * press scrolls the pages view, its layout pass calls pageDidChange, and that stores the number
 * and refreshes the dots and the button title. The views are made in viewDidLoad, so code that can
 * run earlier checks for them or loads the view first.
 */
#include <ZentrovaKit/ZVTutorialViewController.h>

#include "ZVTappableView.h"
#include "ZVTutorialPageIndicator.h"
#include "ZVTutorialPagesView.h"

#include <QuartzCore/CALayer.h>
#include <UIKit/UIFont.h>
#include <ZentrovaKit/ZVColours.h>
#include <ZentrovaKit/ZVLayout.h>

OBJC_IMPLEMENT(ZVTutorialViewController)

namespace {

constexpr double kSideInset = 32;
constexpr double kButtonInset = 24;
constexpr double kButtonHeight = 52;

} // namespace

ZVTutorialViewController* ZVTutorialViewController::initWithTweakName_subtitle_tutorialArray(
    std::optional<std::string> tweakName, std::optional<std::string> subtitle,
    std::vector<Ref<ZVTutorialData>> tutorialArray) {
    if (!UIViewController::init()) return nullptr;
    _tweakName = std::move(tweakName);
    _subtitle = std::move(subtitle);
    // Null records are dropped here so that the pages, the dots and the last-page test all count
    // the same list.
    for (Ref<ZVTutorialData>& page : tutorialArray)
        if (page) _pages.push_back(std::move(page));
    return this;
}

void ZVTutorialViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    UIView* root = view();
    root->setBackgroundColor(ZVColours::primaryColour().get());
    const double width = root->bounds().size.width;

    _titleLabel = UILabel::alloc()->init();
    _titleLabel->setFont(UIFont::systemFontOfSize_weight(30, UIFontWeightBold).get());
    _titleLabel->setTextAlignment(NSTextAlignmentCenter);
    _titleLabel->setText(_tweakName);
    root->addSubview(_titleLabel.get());
    ZVLayout(_titleLabel.get()).top_padding(root->topAnchor(), 48);
    ZVLayout(_titleLabel.get()).x(root->centerXAnchor());

    _subtitleLabel = UILabel::alloc()->init();
    _subtitleLabel->setFont(UIFont::systemFontOfSize(16).get());
    _subtitleLabel->setTextColor(UIColor::secondaryLabelColor());
    _subtitleLabel->setTextAlignment(NSTextAlignmentCenter);
    _subtitleLabel->setNumberOfLines(0);
    _subtitleLabel->setLineBreakMode(NSLineBreakByWordWrapping);
    // The label is centred without side constraints, so this is what makes it wrap: a root view
    // 375 wide gives 375 - 64 = 311.
    _subtitleLabel->setPreferredMaxLayoutWidth(width - 2 * kSideInset);
    _subtitleLabel->setText(_subtitle);
    root->addSubview(_subtitleLabel.get());
    ZVLayout(_subtitleLabel.get()).top_padding(_titleLabel->bottomAnchor(), 6);
    ZVLayout(_subtitleLabel.get()).x(root->centerXAnchor());

    _continueButton = ZVTappableView::alloc()->init();
    _continueButton->setBackgroundColor(ZVColours::zentrovaAccentColour().get());
    _continueButton->layer()->setCornerRadius(14);
    _continueButton->layer()->setCornerCurve(kCACornerCurveContinuous);
    // The controller holds the button and the pages view, and they hold these callbacks. A strong
    // reference inside them would form a cycle and keep the controller alive.
    Weak<ZVTutorialViewController> weakSelf(this);
    static_cast<ZVTappableView*>(_continueButton.get())->setAction([weakSelf] {
        if (Ref<ZVTutorialViewController> self = weakSelf.lock()) self->continueAction();
    });
    root->addSubview(_continueButton.get());
    ZVLayout(_continueButton.get()).leading_padding(root->leadingAnchor(), kButtonInset);
    // Offsets grow to the right and downwards, so the trailing and bottom paddings are negative to
    // move an edge inwards.
    ZVLayout(_continueButton.get()).trailing_padding(root->trailingAnchor(), -kButtonInset);
    ZVLayout(_continueButton.get()).bottom_padding(root->bottomAnchor(), -40);
    _continueButton->heightAnchor()->constraintEqualToConstant(kButtonHeight)->setActive(true);

    _continueLabel = UILabel::alloc()->init();
    _continueLabel->setFont(UIFont::systemFontOfSize_weight(17, UIFontWeightSemibold).get());
    _continueLabel->setTextColor(UIColor::whiteColor());
    _continueButton->addSubview(_continueLabel.get());
    ZVLayout(_continueLabel.get())
        .x_y(_continueButton->centerXAnchor(), _continueButton->centerYAnchor());

    _pageIndicator = ZVTutorialPageIndicator::alloc()->init();
    _pageIndicator->setNumberOfPages(int64_t(_pages.size()));
    // With one page or none the dots are hidden but stay in the tree, because the bottom of the
    // pages view is anchored to them.
    _pageIndicator->setHidden(_pages.size() < 2);
    root->addSubview(_pageIndicator.get());
    ZVLayout(_pageIndicator.get()).bottom_padding(_continueButton->topAnchor(), -20);
    ZVLayout(_pageIndicator.get()).x(root->centerXAnchor());

    _pagesView = ZVTutorialPagesView::alloc()->init();
    _pagesView->setPages(_pages);
    _pagesView->setOnLayout([weakSelf](int64_t page) {
        if (Ref<ZVTutorialViewController> self = weakSelf.lock()) self->pageDidChange(page);
    });
    root->addSubview(_pagesView.get());
    // The pages view takes the height left between the subtitle and the dots, which is why it is
    // added after both: its constraints need their anchors.
    ZVLayout(_pagesView.get()).top_padding(_subtitleLabel->bottomAnchor(), 24);
    ZVLayout(_pagesView.get()).leading_padding(root->leadingAnchor(), 0);
    ZVLayout(_pagesView.get()).trailing_padding(root->trailingAnchor(), 0);
    ZVLayout(_pagesView.get()).bottom_padding(_pageIndicator->topAnchor(), -16);

    // The first layout reports page 0, which equals the initial _currentPage, so pageDidChange
    // returns early. This call is what gives the button its first title.
    updateControls();
}

UIScrollView* ZVTutorialViewController::pagesView() const {
    return _pagesView.get();
}

UILabel* ZVTutorialViewController::descriptionLabelOfPage(int64_t index) const {
    // Returns null until viewDidLoad has made the pages view, and also for an index outside the
    // pages.
    return _pagesView ? _pagesView->descriptionLabelOfPage(index) : nullptr;
}

std::string ZVTutorialViewController::buttonTitle() const {
    // With 3 pages, pages 0 and 1 give "Continue" and page 2 gives "Done". An empty tutorial gives
    // "Done" too, since 0 + 1 >= 0.
    return _currentPage + 1 >= int64_t(_pages.size()) ? "Done" : "Continue";
}

void ZVTutorialViewController::continueAction() {
    if (_currentPage + 1 < int64_t(_pages.size())) {
        // _pagesView is made in viewDidLoad, so the view has to be loaded before the scroll below.
        loadViewIfNeeded();
        // _currentPage is not touched here; it follows when the layout pass that scrollToPage
        // forces reports the page.
        _pagesView->scrollToPage(_currentPage + 1);
        return;
    }
    dismissViewControllerAnimated_completion(true, nullptr);
}

void ZVTutorialViewController::pageDidChange(int64_t page) {
    // Layout passes come with each scroll step, so most reports repeat the same page and need no
    // update.
    if (page == _currentPage) return;
    _currentPage = page;
    updateControls();
}

void ZVTutorialViewController::updateControls() {
    if (_pageIndicator) _pageIndicator->setCurrentPage(_currentPage);
    if (_continueLabel) _continueLabel->setText(buttonTitle());
}
