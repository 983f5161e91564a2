#include <Preferences/PreferencesListController.h>

#include <QuartzCore/CALayer.h>
#include <UIKit/UIFont.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIScreen.h>

OBJC_IMPLEMENT(PreferencesListController)

void PreferencesListController::setGroups(std::vector<Group> groups) {
    _groups = std::move(groups);
    if (isViewLoaded()) buildRows();
}

void PreferencesListController::rowSelected(size_t index) {
    if (SelectionHandler handler = _selectionHandler) handler(index);
}

void PreferencesListController::loadView() {
    Ref<UIView> root = UIView::alloc()->initWithFrame(UIScreen::mainScreen()->bounds());
    root->setBackgroundColor(UIColor::systemGroupedBackgroundColor());
    _scrollView = UIScrollView::alloc()->initWithFrame(root->bounds());
    _scrollView->setShowsHorizontalScrollIndicator(false);
    root->addSubview(_scrollView);

    _titleLabel = UILabel::alloc()->initWithFrame(CGRectZero);
    _titleLabel->setText(title().value_or(""));
    _titleLabel->setFont(UIFont::systemFontOfSize_weight(34, UIFontWeightBold));
    _titleLabel->setTextColor(UIColor::labelColor());
    _scrollView->addSubview(_titleLabel);
    setView(root);
    buildRows();
}

void PreferencesListController::buildRows() {
    for (const Ref<UIView>& plate : _plates)
        plate->removeFromSuperview();
    _plates.clear();
    _rows.clear();
    size_t index = 0;
    for (const Group& group : _groups) {
        Ref<UIView> plate = UIView::alloc()->initWithFrame(CGRectZero);
        plate->setBackgroundColor(UIColor::secondarySystemGroupedBackgroundColor());
        plate->layer()->setCornerRadius(10);
        plate->setClipsToBounds(true);
        for (const Row& row : group) {
            Ref<PreferencesRowView> rowView = PreferencesRowView::alloc()->init();
            rowView->configure(index++, row.title, row.icon.get(), row.iconColor.get());
            plate->addSubview(rowView);
            _rows.push_back(rowView);
        }
        _scrollView->addSubview(plate);
        _plates.push_back(plate);
    }
    view()->setNeedsLayout();
}

void PreferencesListController::viewDidLayoutSubviews() {
    const CGRect bounds = view()->bounds();
    _scrollView->setFrame(bounds);
    const CGFloat width = bounds.size.width - 2 * kSideInset;
    _titleLabel->setFrame(CGRectMake(kSideInset + 4, kTopInset, width, kTitleHeight));
    CGFloat y = kTopInset + kTitleHeight + 12;
    size_t row = 0;
    for (size_t g = 0; g < _plates.size(); ++g) {
        const size_t count = _groups[g].size();
        const CGFloat height = static_cast<CGFloat>(count) * PreferencesRowView::kHeight;
        _plates[g]->setFrame(CGRectMake(kSideInset, y, width, height));
        for (size_t i = 0; i < count; ++i, ++row)
            _rows[row]->setFrame(CGRectMake(0, static_cast<CGFloat>(i) * PreferencesRowView::kHeight,
                                            width, PreferencesRowView::kHeight));
        y += height + kGroupGap;
    }
    _scrollView->setContentSize(CGSizeMake(bounds.size.width, std::max(y, bounds.size.height)));
}
