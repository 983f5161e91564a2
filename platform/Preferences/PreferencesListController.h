// PreferencesListController: the Settings app's screens of choices: a grouped table (UIKit's
// UITableView, inset grouped) of rows, one section per group. Rows are numbered across the
// groups in order, and a selected row's number goes to the selection handler (the selection is
// cleared at once, as Settings does when it opens a screen). The controller is the table's data
// source and delegate. Main thread only.
#pragma once

#include <Foundation/NSIndexPath.h>
#include <Preferences/PreferencesTableCell.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIImage.h>
#include <UIKit/UITableView.h>
#include <UIKit/UIViewController.h>
#include <objc/Ref.h>

#include <cstddef>
#include <cstdint>
#include <functional>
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

    void setGroups(std::vector<Group> groups);
    const std::vector<Group>& groups() const { return _groups; }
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

private:
    std::vector<Group> _groups;
    SelectionHandler _selectionHandler;
    Ref<UITableView> _table;
};
