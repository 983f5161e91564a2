#include <Preferences/PreferencesListController.h>

#include <UIKit/UIScreen.h>
#include <objc/message.h>

OBJC_IMPLEMENT_WITH_METHODS(PreferencesListController)

void PreferencesListController::objcMethods(Class cls) {
    objc::addMethod<&PreferencesListController::numberOfSectionsInTableView>(
        cls, "numberOfSectionsInTableView:");
    objc::addMethod<&PreferencesListController::tableView_numberOfRowsInSection>(
        cls, "tableView:numberOfRowsInSection:");
    objc::addMethod<&PreferencesListController::tableView_cellForRowAtIndexPath>(
        cls, "tableView:cellForRowAtIndexPath:");
    objc::addMethod<&PreferencesListController::tableView_didSelectRowAtIndexPath>(
        cls, "tableView:didSelectRowAtIndexPath:");
}

void PreferencesListController::setGroups(std::vector<Group> groups) {
    _groups = std::move(groups);
    if (_table) _table->reloadData();
}

void PreferencesListController::rowSelected(size_t index) {
    if (SelectionHandler handler = _selectionHandler) handler(index);
}

UITableView* PreferencesListController::tableView() {
    view();
    return _table.get();
}

Ref<NSIndexPath> PreferencesListController::indexPathForRow(size_t index) const {
    for (size_t section = 0; section < _groups.size(); ++section) {
        if (index < _groups[section].size())
            return NSIndexPath::indexPathForRow_inSection(static_cast<int64_t>(index),
                                                          static_cast<int64_t>(section));
        index -= _groups[section].size();
    }
    return nullptr;
}

void PreferencesListController::loadView() {
    _table = UITableView::alloc()->initWithFrame_style(UIScreen::mainScreen()->bounds(),
                                                       UITableViewStyleInsetGrouped);
    _table->registerClass_forCellReuseIdentifier(PreferencesTableCell::objcClass(),
                                                 kCellIdentifier);
    _table->setAlwaysBounceVertical(true);
    _table->setDataSource(this);
    _table->setDelegate(this);
    setView(_table.get());
}

int64_t PreferencesListController::numberOfSectionsInTableView(UITableView*) {
    return static_cast<int64_t>(_groups.size());
}

int64_t PreferencesListController::tableView_numberOfRowsInSection(UITableView*, int64_t section) {
    if (section < 0 || static_cast<size_t>(section) >= _groups.size()) return 0;
    return static_cast<int64_t>(_groups[static_cast<size_t>(section)].size());
}

Ref<UITableViewCell> PreferencesListController::tableView_cellForRowAtIndexPath(UITableView* table,
                                                                                NSIndexPath* path) {
    Ref<UITableViewCell> cell =
        table->dequeueReusableCellWithIdentifier_forIndexPath(kCellIdentifier, path);
    if (!cell || !cell->isKindOfClass(PreferencesTableCell::objcClass())) return cell;
    const Row& row =
        _groups.at(static_cast<size_t>(path->section())).at(static_cast<size_t>(path->row()));
    static_cast<PreferencesTableCell*>(cell.get())
        ->configure(row.title, row.icon.get(), row.iconColor.get());
    return cell;
}

void PreferencesListController::tableView_didSelectRowAtIndexPath(UITableView* table,
                                                                  NSIndexPath* path) {
    Ref<PreferencesListController> protector(this);
    table->deselectRowAtIndexPath_animated(path, false);
    size_t index = 0;
    for (size_t section = 0; section < static_cast<size_t>(path->section()); ++section)
        index += _groups.at(section).size();
    rowSelected(index + static_cast<size_t>(path->row()));
}
