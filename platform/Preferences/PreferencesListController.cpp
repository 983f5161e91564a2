/*
 * Turns groups of rows into a table with an optional large title and search field, and keeps the
 * navigation bar in step with the scroll position. A change of groups or of search text ends in
 * filter(), which rebuilds _shown and reloads the table; the table's callbacks then work from
 * _shown. Its entries point into _groups, so replacing the groups must be followed at once by
 * filter(). A tap goes from the table through _shown to the row's number, and from there to the
 * selection handler.
 */
#include <Preferences/PreferencesListController.h>

#include <UIKit/UIFont.h>
#include <UIKit/UINavigationBar.h>
#include <UIKit/UINavigationController.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIView.h>
#include <objc/message.h>

#include <glib.h>

#include <memory>

OBJC_IMPLEMENT_WITH_METHODS(PreferencesListController)

void PreferencesListController::objcMethods(Class cls) {
    // The table reaches its data source and delegate by selector, so each string has to match the
    // selector exactly; a misspelt one would still compile.
    objc::addMethod<&PreferencesListController::numberOfSectionsInTableView>(
        cls, "numberOfSectionsInTableView:");
    objc::addMethod<&PreferencesListController::tableView_numberOfRowsInSection>(
        cls, "tableView:numberOfRowsInSection:");
    objc::addMethod<&PreferencesListController::tableView_cellForRowAtIndexPath>(
        cls, "tableView:cellForRowAtIndexPath:");
    objc::addMethod<&PreferencesListController::tableView_didSelectRowAtIndexPath>(
        cls, "tableView:didSelectRowAtIndexPath:");
    objc::addMethod<&PreferencesListController::scrollViewDidScroll>(cls, "scrollViewDidScroll:");
    objc::addMethod<&PreferencesListController::searchBar_textDidChange>(
        cls, "searchBar:textDidChange:");
}

namespace {

// Where the large title and the search field start: at the cards' inset.
constexpr CGFloat kHeaderInset = 20;

// Search text and titles both go through this: "LUM" and "Lumiora" become "lum" and "lumiora", and
// the first is found in the second. GLib allocates the result, so it is freed with g_free once
// copied.
std::string folded(const std::string& text) {
    std::unique_ptr<gchar, decltype(&g_free)> f(
        g_utf8_casefold(text.c_str(), static_cast<gssize>(text.size())), &g_free);
    return f ? std::string(f.get()) : text;
}

} // namespace

void PreferencesListController::setGroups(std::vector<Group> groups) {
    // The old rows are gone after this line while _shown still points at them, so filter() has to
    // run before anything reads _shown.
    _groups = std::move(groups);
    filter();
}

void PreferencesListController::setSearchText(std::string text) {
    if (_searchBar && _searchBar->text() != text) {
        // The field tells this controller, which filters then.
        _searchBar->setText(std::move(text));
        return;
    }
    _searchText = std::move(text);
    filter();
}

void PreferencesListController::searchBar_textDidChange(UISearchBar*, std::string text) {
    _searchText = std::move(text);
    filter();
}

void PreferencesListController::filter() {
    _shown.clear();
    const std::string wanted = folded(_searchText);
    // Counts rows whether or not they match, so a filter leaves the numbers alone. With groups of
    // 3 and 2 rows, the second group's first row is number 3 even when it is the one row left, at
    // section 0, row 0.
    size_t index = 0;
    for (const Group& group : _groups) {
        std::vector<ShownRow> rows;
        for (const Row& row : group) {
            if (wanted.empty() || folded(row.title).find(wanted) != std::string::npos)
                rows.push_back({index, &row});
            ++index;
        }
        if (!rows.empty()) _shown.push_back(std::move(rows));
    }
    if (_table) _table->reloadData();
}

void PreferencesListController::setLargeTitle(std::optional<std::string> title) {
    // Loads the view if need be, so _table is set for everything below.
    tableView();
    if (!title) {
        _table->setTableHeaderView(nullptr);
        _header = nullptr;
        _largeTitle = nullptr;
        _searchBar = nullptr;
        updateBar(true);
        return;
    }
    const CGFloat width = _table->bounds().size.width;
    if (!_header) {
        _header =
            UIView::alloc()->initWithFrame({{0, 0}, {width, kLargeTitleHeight + kSearchHeight}});
        _largeTitle = UILabel::alloc()->initWithFrame(CGRectZero);
        _largeTitle->setFont(UIFont::systemFontOfSize_weight(34, UIFontWeightBold));
        _largeTitle->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        _header->addSubview(_largeTitle);
        _searchBar = UISearchBar::alloc()->initWithFrame(CGRectZero);
        _searchBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        _searchBar->setDelegate(this);
        _header->addSubview(_searchBar);
    }
    _largeTitle->setText(std::move(title));
    const CGFloat h = _largeTitle->intrinsicContentSize().height;
    // The label's bottom rests on the lower edge of the title's band: a label 40 points high
    // starts at 52 - 40 = 12. The search field is centred in the band below.
    _largeTitle->setFrame({{kHeaderInset, kLargeTitleHeight - h}, {width - 2 * kHeaderInset, h}});
    _searchBar->setFrame(
        {{kHeaderInset, kLargeTitleHeight + (kSearchHeight - UISearchBar::kFieldHeight) / 2},
         {width - 2 * kHeaderInset, UISearchBar::kFieldHeight}});
    _table->setTableHeaderView(_header);
    updateBar(true);
}

void PreferencesListController::scrollViewDidScroll(UIScrollView*) {
    UINavigationController* nav = navigationController();
    // The screens of the stack share one bar, so a list that is covered or has not appeared yet
    // leaves it alone.
    if (nav && nav->topViewController() == this && isAppeared()) updateBar(true);
}

void PreferencesListController::viewWillAppear(bool) {
    // Before the bar's titles cross-fade to this screen: its small title stays out.
    updateBar(false);
}

void PreferencesListController::viewDidAppear(bool) {
    updateBar(true);
}

void PreferencesListController::viewWillDisappear(bool) {
    // The next screen brings the bar's own look and title.
    if (UINavigationController* nav = navigationController()) {
        nav->navigationBar()->setTitleHidden(false);
        nav->navigationBar()->setScrollEdgeColor(nullptr);
    }
}

void PreferencesListController::updateBar(bool withEdge) {
    UINavigationController* nav = navigationController();
    if (!nav || !_table) return;
    UINavigationBar* bar = nav->navigationBar();
    const CGFloat offset = _table->contentOffset().y;
    // With a large title, an offset of 20 hides the small title and one of 52 or more shows it;
    // without a large title the small one shows. The edge colour needs an offset of 0 or less,
    // which includes a list pulled down past its top.
    bar->setTitleHidden(_largeTitle && offset < kLargeTitleHeight);
    if (withEdge)
        bar->setScrollEdgeColor(_largeTitle && offset <= 0 ? _table->backgroundColor() : nullptr);
}

void PreferencesListController::rowSelected(size_t index) {
    // Calls a copy, so a handler that sets a new handler does not destroy the function that is
    // running.
    if (SelectionHandler handler = _selectionHandler) handler(index);
}

UITableView* PreferencesListController::tableView() {
    view();
    return _table.get();
}

Ref<NSIndexPath> PreferencesListController::indexPathForRow(size_t index) const {
    // Searches the shown rows, so a row that the search has filtered out gives nil too.
    for (size_t section = 0; section < _shown.size(); ++section)
        for (size_t row = 0; row < _shown[section].size(); ++row)
            if (_shown[section][row].index == index)
                return NSIndexPath::indexPathForRow_inSection(static_cast<int64_t>(row),
                                                              static_cast<int64_t>(section));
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
    return static_cast<int64_t>(_shown.size());
}

int64_t PreferencesListController::tableView_numberOfRowsInSection(UITableView*, int64_t section) {
    if (section < 0 || static_cast<size_t>(section) >= _shown.size()) return 0;
    return static_cast<int64_t>(_shown[static_cast<size_t>(section)].size());
}

Ref<UITableViewCell> PreferencesListController::tableView_cellForRowAtIndexPath(UITableView* table,
                                                                                NSIndexPath* path) {
    Ref<UITableViewCell> cell =
        table->dequeueReusableCellWithIdentifier_forIndexPath(kCellIdentifier, path);
    if (!cell || !cell->isKindOfClass(PreferencesTableCell::objcClass())) return cell;
    const Row& row =
        *_shown.at(static_cast<size_t>(path->section())).at(static_cast<size_t>(path->row())).row;
    static_cast<PreferencesTableCell*>(cell.get())
        ->configure(row.title, row.icon.get(), row.iconColor.get());
    return cell;
}

void PreferencesListController::tableView_didSelectRowAtIndexPath(UITableView* table,
                                                                  NSIndexPath* path) {
    // The handler may drop the last other reference to this controller, so one is held until the
    // method returns.
    Ref<PreferencesListController> protector(this);
    table->deselectRowAtIndexPath_animated(path, false);
    const size_t section = static_cast<size_t>(path->section());
    const size_t row = static_cast<size_t>(path->row());
    // A negative section or row has become a huge size_t by now and is turned away here too.
    if (section >= _shown.size() || row >= _shown[section].size()) return;
    rowSelected(_shown[section][row].index);
}
