// PreferencesListController: a grouped list of rows under a large title, the Settings app's
// screens of choices. Each group is a rounded plate of rows on the grouped background; rows are
// numbered across the groups in order, and a selected row's number goes to the selection handler.
// The view is built when it loads from the groups set before. Main thread only.
#pragma once

#include <Preferences/PreferencesRowView.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIScrollView.h>
#include <UIKit/UIViewController.h>
#include <objc/Ref.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class PreferencesListController : public UIViewController {
    OBJC_CLASS(PreferencesListController, UIViewController)

public:
    static constexpr CGFloat kTopInset = 54;
    static constexpr CGFloat kTitleHeight = 52;
    static constexpr CGFloat kSideInset = 16;
    static constexpr CGFloat kGroupGap = 35;

    struct Row {
        std::string title;
        Ref<UIImage> icon;
        Ref<UIColor> iconColor;
    };
    using Group = std::vector<Row>;
    using SelectionHandler = std::function<void(size_t index)>;

    void setGroups(std::vector<Group> groups);
    const std::vector<Group>& groups() const { return _groups; }
    void setSelectionHandler(SelectionHandler handler) { _selectionHandler = std::move(handler); }

    // A row was tapped: hands its number to the selection handler (nothing without one).
    void rowSelected(size_t index);
    const std::vector<Ref<PreferencesRowView>>& rowViews() const { return _rows; }

    void loadView() override;
    void viewDidLayoutSubviews() override;

private:
    void buildRows();

    std::vector<Group> _groups;
    SelectionHandler _selectionHandler;
    Ref<UIScrollView> _scrollView;
    Ref<UILabel> _titleLabel;
    std::vector<Ref<UIView>> _plates;
    std::vector<Ref<PreferencesRowView>> _rows;
};
