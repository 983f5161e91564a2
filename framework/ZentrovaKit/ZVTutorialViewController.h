// ZVTutorialViewController: a tutorial, presented modally: the tweak's name as its title, a
// subtitle under it, and one page per ZVTutorialData in order, each its symbol large in the
// accent colour over its text, wrapped on as many lines as it needs. A page indicator shows the
// position. A horizontal swipe moves between pages; the button under them reads "Continue" and
// moves to the next page, and on the last page reads "Done" and dismisses the tutorial. With no
// pages the screen shows its title and "Done". Main thread only.
#pragma once

#include <UIKit/UILabel.h>
#include <UIKit/UIScrollView.h>
#include <UIKit/UIViewController.h>
#include <ZentrovaKit/ZVTutorialData.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ZVTutorialPageIndicator;
class ZVTutorialPagesView;

class ZVTutorialViewController : public UIViewController {
    OBJC_CLASS(ZVTutorialViewController, UIViewController)

public:
    // Keeps the pages in the order given (nil entries are skipped). The view loads when first
    // shown.
    ZVTutorialViewController*
    initWithTweakName_subtitle_tutorialArray(std::optional<std::string> tweakName,
                                             std::optional<std::string> subtitle,
                                             std::vector<Ref<ZVTutorialData>> tutorialArray);

    void viewDidLoad() override;

    const std::vector<Ref<ZVTutorialData>>& tutorialArray() const { return _pages; }
    // The page shown, from 0; 0 with no pages.
    int64_t currentPage() const { return _currentPage; }
    // What the button reads: "Continue" before the last page, "Done" on it.
    std::string buttonTitle() const;
    // The button's action: the next page, or on the last one the end of the tutorial (an
    // animated dismissViewControllerAnimated:completion:, so a tutorial that was not presented
    // stays).
    void continueAction();

    // The screen's parts; nil before the view loads.
    UILabel* titleLabel() const { return _titleLabel.get(); }
    UILabel* subtitleLabel() const { return _subtitleLabel.get(); }
    UIScrollView* pagesView() const;
    UIView* continueButton() const { return _continueButton.get(); }
    // The description label of page `index`, or nil.
    UILabel* descriptionLabelOfPage(int64_t index) const;

private:
    void pageDidChange(int64_t page);
    void updateControls();

    std::optional<std::string> _tweakName;
    std::optional<std::string> _subtitle;
    std::vector<Ref<ZVTutorialData>> _pages;
    int64_t _currentPage = 0;
    Ref<UILabel> _titleLabel;
    Ref<UILabel> _subtitleLabel;
    Ref<ZVTutorialPagesView> _pagesView;
    Ref<ZVTutorialPageIndicator> _pageIndicator;
    Ref<UIView> _continueButton;
    Ref<UILabel> _continueLabel;
};
