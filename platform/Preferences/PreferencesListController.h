// PreferencesListController: the Settings app's screens of choices: a grouped table (UIKit's
// UITableView, inset grouped) of rows, one section per group. Rows are numbered across the
// groups in order, and a selected row's number goes to the selection handler (the selection is
// cleared at once, as Settings does when it opens a screen). The controller is the table's data
// source and delegate.
//
// With a large title (setLargeTitle), the list opens under it as the Settings list does: the
// title in 34-point bold above the rows, and a search field (UISearchBar) below it that filters
// the rows by label (case folded; the groups left without rows are left out; rows keep their
// numbers). As the list scrolls, the large title goes up with the rows, and the navigation bar's
// own title shows once the large one has passed under the bar. Main thread only.
#pragma once

#include <Foundation/NSIndexPath.h>
#include <Preferences/PreferencesTableCell.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIImage.h>
#include <UIKit/UILabel.h>
#include <UIKit/UISearchBar.h>
#include <UIKit/UITableView.h>
#include <UIKit/UIViewController.h>
#include <objc/Ref.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class PreferencesListController : public UIViewController {
    OBJC_CLASS(PreferencesListController, UIViewController)

public:
    static constexpr const char* kCellIdentifier = "PreferencesRow";

    struct Row {
        std::string title;
        Ref<UIImage> icon;
        Ref<UIColor> iconColor;
    };
    using Group = std::vector<Row>;
    using SelectionHandler = std::function<void(size_t index)>;

    static constexpr CGFloat kLargeTitleHeight = 52;
    static constexpr CGFloat kSearchHeight = 52;

    void setGroups(std::vector<Group> groups);
    const std::vector<Group>& groups() const { return _groups; }
    // The rows shown: those whose title holds the search text, by group, with their numbers.
    struct ShownRow {
        size_t index;
        const Row* row;
    };
    const std::vector<std::vector<ShownRow>>& shownGroups() const { return _shown; }

    // Shows `title` large above the rows, with the search field; nil (the default) for neither.
    void setLargeTitle(std::optional<std::string> title);
    UILabel* largeTitleLabel() const { return _largeTitle.get(); }
    UISearchBar* searchBar() const { return _searchBar.get(); }
    // What the search field holds; "" shows every row.
    void setSearchText(std::string text);
    void setSelectionHandler(SelectionHandler handler) { _selectionHandler = std::move(handler); }

    // A row was chosen: hands its number to the selection handler (nothing without one).
    void rowSelected(size_t index);
    // Loads the view. Never nil.
    UITableView* tableView();
    // The index path of row `index`, or nil past the last row.
    Ref<NSIndexPath> indexPathForRow(size_t index) const;

    void loadView() override;

    // The table's data source and delegate, registered under their selectors.
    int64_t numberOfSectionsInTableView(UITableView* table);
    int64_t tableView_numberOfRowsInSection(UITableView* table, int64_t section);
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* table, NSIndexPath* path);
    void tableView_didSelectRowAtIndexPath(UITableView* table, NSIndexPath* path);
    // Registered as "scrollViewDidScroll:" and "searchBar:textDidChange:".
    void scrollViewDidScroll(UIScrollView* scrollView);
    void searchBar_textDidChange(UISearchBar* bar, std::string text);
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void filter();
    // The bar's own title shows only once the large one has scrolled under it; at the top (with
    // `withEdge`) the bar takes the list's colour.
    void updateBar(bool withEdge);

    std::vector<Group> _groups;
    std::vector<std::vector<ShownRow>> _shown;
    std::string _searchText;
    Ref<UIView> _header;
    Ref<UILabel> _largeTitle;
    Ref<UISearchBar> _searchBar;
    SelectionHandler _selectionHandler;
    Ref<UITableView> _table;
};
