/*
 * Shows a long list with cells only for the rows in view. loadData asks the data source and
 * delegate for counts, titles and heights and turns them into _sections, a table of vertical
 * positions that the geometry methods search. layoutSubviews then compares the rows in the
 * viewport with _visible, recycles cells that have left, asks the data source for new ones and
 * lays out the section titles. Most setters only mark the data stale, and ensureLoaded reads it
 * again at the next layout or query. Touches highlight a row, and lifting the finger on it selects
 * it and tells the delegate.
 */
#include <UIKit/UITableView.h>

#include <Foundation/NSLog.h>
#include <QuartzCore/CALayer.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIFont.h>
#include <objc/message.h>

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

// Registering these under their selectors lets them be reached by message, which is how
// initWithFrame below gets to initWithFrame_style.
void UITableView::objcMethods(Class cls) {
    objc::addMethod<&UITableView::initWithFrame_style>(cls, "initWithFrame:style:");
    objc::addMethod<&UITableView::reloadData>(cls, "reloadData");
}

OBJC_IMPLEMENT_CLASS_(UITableView)

namespace {

constexpr CGFloat kDefaultRowHeight = 44;
constexpr CGFloat kMargin = 16;
constexpr CGFloat kInsetGroupedInset = 20;
constexpr CGFloat kInsetGroupedCornerRadius = 10;
constexpr CGFloat kGroupedTitledHeader = 38;
constexpr CGFloat kGroupedFirstHeader = 35;
constexpr CGFloat kGroupedLaterHeader = 17;
constexpr CGFloat kGroupedFooter = 18;
constexpr CGFloat kGroupedTitleGap = 7;
// A grouped title starts where the device's cards start on these screens: at the layout margin
// of a grouped list, 20 points in.
constexpr CGFloat kGroupedTitleInset = 20;
constexpr CGFloat kPlainTitledHeader = 28;

std::string uppercased(const std::string& text) {
    // GLib allocates the result, so g_free has to release it. The conversion knows Unicode and may
    // change the length: "ß" becomes "SS".
    std::unique_ptr<gchar, decltype(&g_free)> upper(
        g_utf8_strup(text.c_str(), static_cast<gssize>(text.size())), &g_free);
    return upper ? std::string(upper.get()) : text;
}

bool responds(NSObject* object, SEL sel) {
    // A null object answers false, so callers can pass a delegate or data source that is not
    // there.
    return object && object->respondsToSelector(sel);
}

} // namespace

UITableView* UITableView::initWithFrame_style(CGRect frame, UITableViewStyle style) {
    if (!UIScrollView::initWithFrame(frame)) return nullptr;
    _style = style;
    _separatorColor = UIColor::separatorColor();
    applyDefaultBackground();
    return this;
}

UITableView* UITableView::initWithFrame(CGRect frame) {
    // Sent as a message, not called directly, so a subclass that overrides the selector still
    // takes part. init does the same, which makes the chain init, initWithFrame:,
    // initWithFrame:style:.
    return static_cast<UITableView*>(objc_msgSend<UITableView*>(
        this, SELECTOR("initWithFrame:style:"), frame, UITableViewStylePlain));
}

UITableView* UITableView::init() {
    return static_cast<UITableView*>(
        objc_msgSend<UIView*>(this, SELECTOR("initWithFrame:"), CGRectZero));
}

void UITableView::applyDefaultBackground() {
    setBackgroundColor(_style == UITableViewStylePlain ? UIColor::systemBackgroundColor()
                                                       : UIColor::systemGroupedBackgroundColor());
}

void UITableView::setDataSource(NSObject* dataSource) {
    _dataSource = dataSource;
    // The old geometry stays until the next layout or query. Setting the data source and the
    // delegate one after the other therefore costs one load, not two.
    _needsReload = true;
    setNeedsLayout();
}

void UITableView::setDelegate(NSObject* delegate) {
    UIScrollView::setDelegate(delegate);
    // Row and header heights may come from the delegate, so a new one makes the geometry stale
    // too.
    _needsReload = true;
    setNeedsLayout();
}

void UITableView::setRowHeight(CGFloat height) {
    // Zero, negative, infinite and NaN heights fall back to 44.
    _rowHeight = std::isfinite(height) && height > 0 ? height : kDefaultRowHeight;
    _needsReload = true;
    setNeedsLayout();
}

void UITableView::setSeparatorStyle(UITableViewCellSeparatorStyle style) {
    _separatorStyle = style;
    setNeedsLayout();
}

void UITableView::setSeparatorColor(UIColor* color) {
    _separatorColor = color ? color : UIColor::separatorColor();
    setNeedsLayout();
}

void UITableView::setEditing_animated(bool editing, bool animated) {
    _editing = editing;
    // Only displayed cells are told here. Cells made later take _editing when layoutSubviews
    // brings them in.
    for (auto& [row, cell] : _visible)
        cell->setEditing_animated(editing, animated);
    if (editing) setHighlightedRow(std::nullopt);
}

CGFloat UITableView::rowInset() const {
    return _style == UITableViewStyleInsetGrouped ? kInsetGroupedInset : 0;
}

// ---- Data

void UITableView::ensureLoaded() {
    if (_needsReload || !_loaded) loadData();
}

void UITableView::loadData() {
    // Both flags are set before the data source is asked anything. If it calls numberOfSections or
    // a similar query from its callback, ensureLoaded then finds nothing to do and does not start
    // a second load inside this one.
    _needsReload = false;
    _loaded = true;
    _sections.clear();
    // Strong references for the whole load, so neither object can go away between two of the
    // questions below.
    Ref<NSObject> source = _dataSource.get();
    Ref<NSObject> delegate = this->delegate();
    if (!source) {
        setContentSize({bounds().size.width, 0});
        return;
    }
    if (!responds(source.get(), SELECTOR("tableView:numberOfRowsInSection:")) ||
        !responds(source.get(), SELECTOR("tableView:cellForRowAtIndexPath:"))) {
        NSLog("UITableView: data source %@ does not implement tableView:numberOfRowsInSection: "
              "and tableView:cellForRowAtIndexPath:",
              std::string(source->className()));
        setContentSize({bounds().size.width, 0});
        return;
    }
    // A data source that does not give a section count has one section; a negative count is taken
    // as 0.
    int64_t sections = 1;
    if (responds(source.get(), SELECTOR("numberOfSectionsInTableView:"))) {
        sections = std::max<int64_t>(
            0, objc_msgSend<int64_t>(source.get(), SELECTOR("numberOfSectionsInTableView:"), this));
    }
    const bool titles = responds(source.get(), SELECTOR("tableView:titleForHeaderInSection:"));
    const bool heights = responds(delegate.get(), SELECTOR("tableView:heightForRowAtIndexPath:"));
    const bool headerHeights =
        responds(delegate.get(), SELECTOR("tableView:heightForHeaderInSection:"));
    const bool grouped = _style != UITableViewStylePlain;

    // Sections start below the table's header view, whose current height is part of each position
    // that follows.
    CGFloat y = _tableHeaderView ? std::max<CGFloat>(0, _tableHeaderView->frame().size.height) : 0;
    _sections.resize(static_cast<size_t>(sections));
    for (int64_t s = 0; s < sections; ++s) {
        SectionGeometry& g = _sections[static_cast<size_t>(s)];
        g.top = y;
        if (titles) {
            g.title = objc_msgSend<std::optional<std::string>>(
                source.get(), SELECTOR("tableView:titleForHeaderInSection:"), this, s);
        }
        // An empty title counts as none, here and in layoutHeaders.
        const bool titled = g.title && !g.title->empty();
        if (grouped) {
            // An untitled grouped section still gets space above it: 35 points for the first and
            // 17 for later ones, against 38 with a title.
            g.headerHeight = titled ? kGroupedTitledHeader
                                    : (s == 0 ? kGroupedFirstHeader : kGroupedLaterHeader);
            g.footerHeight = kGroupedFooter;
        } else {
            g.headerHeight = titled ? kPlainTitledHeader : 0;
        }
        if (headerHeights) {
            const double h = objc_msgSend<double>(
                delegate.get(), SELECTOR("tableView:heightForHeaderInSection:"), this, s);
            // The delegate's height replaces the default, 0 included; a negative or non-finite
            // answer leaves the default in force.
            if (std::isfinite(h) && h >= 0) g.headerHeight = h;
        }
        const int64_t rows = std::max<int64_t>(
            0, objc_msgSend<int64_t>(source.get(), SELECTOR("tableView:numberOfRowsInSection:"),
                                     this, s));
        // rowTops holds running sums measured from the section's first row, with one entry more
        // than there are rows. Rows of 44, 44 and 60 give {0, 44, 88, 148}: row 2 starts at 88 and
        // is 148 - 88 = 60 high. A section without rows holds just {0}, so the size less one is
        // the row count in each case.
        g.rowTops.reserve(static_cast<size_t>(rows) + 1);
        CGFloat rowY = 0;
        g.rowTops.push_back(0);
        for (int64_t r = 0; r < rows; ++r) {
            CGFloat h = _rowHeight;
            if (heights) {
                Ref<NSIndexPath> path = NSIndexPath::indexPathForRow_inSection(r, s);
                const double asked = objc_msgSend<double>(
                    delegate.get(), SELECTOR("tableView:heightForRowAtIndexPath:"), this,
                    path.get());
                // The device's automatic dimension (-1) and nonsense fall back to rowHeight.
                if (std::isfinite(asked) && asked >= 0) h = asked;
            }
            rowY += h;
            g.rowTops.push_back(rowY);
        }
        // Each section begins where the one before it ends. rowsIn depends on this order for its
        // binary search.
        y = g.bottom();
    }
    setContentSize({bounds().size.width, y});
    // The selection is remembered by position, so after a load it stays on the same section and
    // row number, and is dropped when that row is gone.
    if (_selected && !exists(*_selected)) _selected.reset();
}

void UITableView::setTableHeaderView(UIView* view) {
    if (view == _tableHeaderView.get()) return;
    if (_tableHeaderView) _tableHeaderView->removeFromSuperview();
    _tableHeaderView = view;
    if (view) addSubview(view);
    // The view's height shifts all sections, so their positions must be worked out again.
    _needsReload = true;
    setNeedsLayout();
}

void UITableView::reloadData() {
    // The cells are moved into a temporary map first, so _visible is not being walked while
    // recycle runs. The clear below then leaves it in a known empty state.
    for (auto& [row, cell] : std::map<Row, Ref<UITableViewCell>>(std::move(_visible))) {
        recycle(cell);
    }
    _visible.clear();
    // Titles are written into a label only when it is created, so the labels are thrown away to
    // have the new titles shown.
    for (auto& [section, header] : _headers)
        header->removeFromSuperview();
    _headers.clear();
    _highlighted.reset();
    // Loads now and not at the next layout, so counts and rectangles are current when this
    // returns. The cells themselves are made by the layout.
    loadData();
    setNeedsLayout();
}

void UITableView::reloadRowsAtIndexPaths_withRowAnimation(
    const std::vector<Ref<NSIndexPath>>& indexPaths, UITableViewRowAnimation) {
    ensureLoaded();
    // Heights and counts are read again for the whole table, not just for the given rows, since
    // one changed height moves all rows after it.
    loadData();
    for (const Ref<NSIndexPath>& path : indexPaths) {
        if (!path) continue;
        // Only displayed rows have a cell to replace. Once a row is out of _visible, the next
        // layout finds it missing and asks the data source for it; other rows get their new data
        // when they scroll in.
        auto it = _visible.find({path->section(), path->row()});
        if (it == _visible.end()) continue;
        Ref<UITableViewCell> cell = it->second;
        _visible.erase(it);
        recycle(cell);
    }
    setNeedsLayout();
}

int64_t UITableView::numberOfSections() {
    ensureLoaded();
    return static_cast<int64_t>(_sections.size());
}

int64_t UITableView::numberOfRowsInSection(int64_t section) {
    ensureLoaded();
    // An unknown section has no rows; this also guards the index below.
    if (section < 0 || section >= static_cast<int64_t>(_sections.size())) return 0;
    return static_cast<int64_t>(_sections[static_cast<size_t>(section)].rowTops.size()) - 1;
}

bool UITableView::exists(Row row) const {
    if (row.first < 0 || row.first >= static_cast<int64_t>(_sections.size())) return false;
    const auto& tops = _sections[static_cast<size_t>(row.first)].rowTops;
    // With three rows tops has four entries, so row 2 passes (3 < 4) and row 3 does not (4 < 4).
    return row.second >= 0 && row.second + 1 < static_cast<int64_t>(tops.size());
}

// ---- Geometry

CGRect UITableView::rowRect(Row row) const {
    // The indexes are not checked here: callers pass a row that exists() accepts or that rowsIn
    // returned.
    const SectionGeometry& g = _sections[static_cast<size_t>(row.first)];
    const CGFloat top = g.rowsTop() + g.rowTops[static_cast<size_t>(row.second)];
    const CGFloat height =
        g.rowTops[static_cast<size_t>(row.second) + 1] - g.rowTops[static_cast<size_t>(row.second)];
    // In the inset style a table 390 wide gives rows at x = 20 that are 350 wide.
    const CGFloat inset = rowInset();
    return {{inset, top}, {std::max<CGFloat>(0, bounds().size.width - 2 * inset), height}};
}

std::vector<UITableView::Row> UITableView::rowsIn(CGFloat top, CGFloat bottom) const {
    std::vector<Row> rows;
    // Sections are in order: find the first one that reaches below `top`.
    auto first =
        std::upper_bound(_sections.begin(), _sections.end(), top,
                         [](CGFloat y, const SectionGeometry& g) { return y < g.bottom(); });
    // The search above skips a section that ends exactly at `top`, and this loop stops at one that
    // starts exactly at `bottom`, so sections that only touch the range are left out.
    for (auto it = first; it != _sections.end() && it->top < bottom; ++it) {
        const int64_t section = it - _sections.begin();
        const CGFloat base = it->rowsTop();
        const auto& tops = it->rowTops;
        // The first row whose bottom lies below `top`.
        auto r = std::upper_bound(tops.begin() + 1, tops.end(), top - base);
        // The search starts at the second entry because tops[i + 1] is the bottom of row i, which
        // is also why 1 is taken off the index. With tops {0, 44, 88, 132} and a range from 50 to
        // 100 in the section, it finds 88, so row 1 comes first; row 2 starts at 88 < 100 and is
        // taken too.
        for (; r != tops.end() && base + *(r - 1) < bottom; ++r) {
            if (*r == *(r - 1)) continue; // rows of no height are never shown
            rows.emplace_back(section, (r - tops.begin()) - 1);
        }
    }
    return rows;
}

std::optional<UITableView::Row> UITableView::rowAtY(CGFloat y) const {
    // The range is the smallest that is not empty. With y = 44 on the edge of two rows, the row
    // that starts at 44 is found because 44 lies below the next larger number; an empty range from
    // 44 to 44 would miss it. A y over a section title gives no row.
    for (const Row& row : rowsIn(y, std::nextafter(y, y + 1)))
        return row;
    return std::nullopt;
}

Ref<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint point) {
    ensureLoaded();
    const std::optional<Row> row = rowAtY(point.y);
    if (!row) return nullptr;
    const CGRect rect = rowRect(*row);
    // The left edge belongs to the row and the right one does not. In the inset style this makes
    // touches in the side margins hit nothing.
    if (point.x < rect.origin.x || point.x >= rect.origin.x + rect.size.width) return nullptr;
    return NSIndexPath::indexPathForRow_inSection(row->second, row->first);
}

CGRect UITableView::rectForRowAtIndexPath(NSIndexPath* indexPath) {
    ensureLoaded();
    if (!indexPath || !exists({indexPath->section(), indexPath->row()})) return CGRectZero;
    return rowRect({indexPath->section(), indexPath->row()});
}

CGRect UITableView::rectForHeaderInSection(int64_t section) {
    ensureLoaded();
    if (section < 0 || section >= static_cast<int64_t>(_sections.size())) return CGRectZero;
    const SectionGeometry& g = _sections[static_cast<size_t>(section)];
    return {{0, g.top}, {bounds().size.width, g.headerHeight}};
}

// ---- Cells

void UITableView::registerClass_forCellReuseIdentifier(Class cellClass,
                                                       const std::string& identifier) {
    // Registering a null class takes the registration away; cells already in the pool stay there.
    if (cellClass)
        _registered[identifier] = cellClass;
    else
        _registered.erase(identifier);
}

Ref<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    // A pooled cell is preferred, the one put back last going first. Only such a cell is sent
    // prepareForReuse, as a new one has no earlier content to drop.
    auto pool = _reusePool.find(identifier);
    if (pool != _reusePool.end() && !pool->second.empty()) {
        Ref<UITableViewCell> cell = std::move(pool->second.back());
        pool->second.pop_back();
        objc_msgSend(cell.get(), SELECTOR("prepareForReuse"));
        return cell;
    }
    auto registered = _registered.find(identifier);
    // Null means that the identifier has neither a pooled cell nor a class, and leaves it to the
    // caller to make a cell.
    if (registered == _registered.end()) return nullptr;
    Class cls = registered->second;
    // class_createInstance hands over an object the caller owns, so it is adopted without a
    // further retain. The kind is checked before the cast below, which does no check of its own.
    Ref<NSObject> made = Ref<NSObject>::adopt(class_createInstance(cls, 0));
    if (!made || !made->isKindOfClass(UITableViewCell::objcClass())) {
        NSLog("UITableView: class %s registered for \"%@\" is not a UITableViewCell",
              class_getName(cls), identifier);
        return nullptr;
    }
    Ref<UITableViewCell> cell = static_cast<UITableViewCell*>(made.get());
    if (!objc_msgSend<UITableViewCell*>(cell.get(), SELECTOR("initWithStyle:reuseIdentifier:"),
                                        UITableViewCellStyleDefault,
                                        std::optional<std::string>(identifier))) {
        return nullptr;
    }
    return cell;
}

Ref<UITableViewCell>
UITableView::dequeueReusableCellWithIdentifier_forIndexPath(const std::string& identifier,
                                                            NSIndexPath*) {
    Ref<UITableViewCell> cell = dequeueReusableCellWithIdentifier(identifier);
    // Logs only a missing registration, as a class of the wrong kind has already been logged
    // above. The index path has no influence on the result.
    if (!cell && !_registered.count(identifier)) {
        NSLog("UITableView: no class registered for cell reuse identifier \"%@\"", identifier);
    }
    return cell;
}

void UITableView::recycle(Ref<UITableViewCell> cell) {
    if (!cell) return;
    // Cleared before pooling, so the cell does not come back highlighted in another row.
    cell->setHighlighted(false);
    cell->removeFromSuperview();
    // A cell without a reuse identifier cannot be asked for again, so it is not pooled and this
    // reference is simply let go.
    if (cell->reuseIdentifier()) _reusePool[*cell->reuseIdentifier()].push_back(std::move(cell));
}

Ref<UITableViewCell> UITableView::makeCell(Row row) {
    Ref<NSObject> source = _dataSource.get();
    if (!source) return nullptr;
    Ref<NSIndexPath> path = NSIndexPath::indexPathForRow_inSection(row.second, row.first);
    Ref<UITableViewCell> cell = objc_msgSend<Ref<UITableViewCell>>(
        source.get(), SELECTOR("tableView:cellForRowAtIndexPath:"), this, path.get());
    // The row stays empty. As it never enters _visible, each later layout asks for it again.
    if (!cell) {
        NSLog("UITableView: data source gave no cell for row %ld in section %ld", row.second,
              row.first);
    }
    return cell;
}

void UITableView::configureDisplayedCell(UITableViewCell* cell, Row row) {
    cell->setFrame(rowRect(row));
    cell->setDefaultBackgroundColor(_style == UITableViewStylePlain
                                        ? UIColor::systemBackgroundColor()
                                        : UIColor::secondarySystemGroupedBackgroundColor());
    const SectionGeometry& g = _sections[static_cast<size_t>(row.first)];
    // rowTops has one entry more than there are rows: with three rows its size is 4, and row 2 is
    // the last since 2 + 2 = 4.
    const bool lastInSection = row.second + 2 == static_cast<int64_t>(g.rowTops.size());
    // Plain tables draw a line under the last row of a section too; the grouped styles draw lines
    // only between rows.
    const bool separated = _separatorStyle == UITableViewCellSeparatorStyleSingleLine &&
                           (_style == UITableViewStylePlain || !lastInSection);
    cell->setSeparator(kMargin, separated ? _separatorColor.get() : nullptr);
    if (_style == UITableViewStyleInsetGrouped) {
        // Each section is one rounded card: its first row has the top corners, its last the
        // bottom ones. Set on every display, as a reused cell may change places.
        CACornerMask corners = 0;
        if (row.second == 0) corners |= kCALayerMinXMinYCorner | kCALayerMaxXMinYCorner;
        // A section of one row passes both tests and gets all four corners rounded; a middle row
        // gets none, though its radius is set.
        if (lastInSection) corners |= kCALayerMinXMaxYCorner | kCALayerMaxXMaxYCorner;
        cell->layer()->setCornerRadius(kInsetGroupedCornerRadius);
        cell->layer()->setMaskedCorners(corners);
        cell->setClipsToBounds(true);
    }
}

void UITableView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    ensureLoaded();
    const CGFloat width = bounds().size.width;
    // Keeps the content as wide as the table after a resize. Row heights do not depend on the
    // width, so nothing has to be loaded again.
    if (contentSize().width != width) setContentSize({width, contentSize().height});
    if (_tableHeaderView) {
        const CGFloat h = _tableHeaderView->frame().size.height;
        _tableHeaderView->setFrame({{0, 0}, {width, h}});
    }
    // The bounds origin is the scroll offset, so these two are the visible range in content
    // coordinates.
    const CGFloat top = bounds().origin.y;
    const CGFloat bottom = top + bounds().size.height;
    const std::vector<Row> rows = rowsIn(top, bottom);
    const std::set<Row> wanted(rows.begin(), rows.end());

    // Rows that have left are recycled before new cells are made, so the data source can dequeue
    // those same cells in this pass. The other order would create more cells than needed.
    for (auto it = _visible.begin(); it != _visible.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        Ref<UITableViewCell> cell = std::move(it->second);
        it = _visible.erase(it);
        recycle(std::move(cell));
    }
    Ref<NSObject> delegate = this->delegate();
    const bool tellsDisplay =
        responds(delegate.get(), SELECTOR("tableView:willDisplayCell:forRowAtIndexPath:"));
    for (const Row& row : rows) {
        auto it = _visible.find(row);
        if (it != _visible.end()) {
            // Done on each layout even for a cell that stays, since a load, a new width or a
            // separator change may have altered its frame, line or corners.
            configureDisplayedCell(it->second.get(), row);
            continue;
        }
        Ref<UITableViewCell> cell = makeCell(row);
        if (!cell) continue;
        configureDisplayedCell(cell.get(), row);
        // The data source has just configured it.
        cell->setNeedsLayout();
        // A pooled cell still carries the state of its former row, so editing and selection are
        // set both ways. This is also how a row selected while out of view comes to look selected.
        cell->setEditing(_editing);
        cell->setSelected(_selected == row);
        // The delegate is told after the cell has its frame and state but before it is added, so
        // what it changes is in place when the cell first shows.
        if (tellsDisplay) {
            Ref<NSIndexPath> path = NSIndexPath::indexPathForRow_inSection(row.second, row.first);
            objc_msgSend(delegate.get(), SELECTOR("tableView:willDisplayCell:forRowAtIndexPath:"),
                         this, cell.get(), path.get());
        }
        // Below the headers, which are added last.
        insertSubview_atIndex(cell.get(), static_cast<int64_t>(_visible.size()));
        _visible.emplace(row, cell);
    }
    // Comes after the cells, with the same range, and adds missing title labels on top.
    layoutHeaders(top, bottom);
}

void UITableView::layoutHeaders(CGFloat top, CGFloat bottom) {
    const bool grouped = _style != UITableViewStylePlain;
    std::set<int64_t> shown;
    for (size_t s = 0; s < _sections.size(); ++s) {
        const SectionGeometry& g = _sections[s];
        if (!g.title || g.title->empty()) continue;
        // A header wholly outside the range gets no label; one that only touches its edge counts
        // as outside.
        if (g.top + g.headerHeight <= top || g.top >= bottom) continue;
        const int64_t section = static_cast<int64_t>(s);
        shown.insert(section);
        // The lookup adds an empty slot when the section has none, and the reference lets the code
        // below fill that slot in place.
        Ref<UILabel>& label = _headers[section];
        if (!label) {
            label = UILabel::alloc()->init();
            if (grouped) {
                label->setFont(UIFont::systemFontOfSize(13).get());
                label->setTextColor(UIColor::secondaryLabelColor());
                label->setText(uppercased(*g.title));
            } else {
                label->setFont(UIFont::systemFontOfSize_weight(17, UIFontWeightSemibold).get());
                label->setText(*g.title);
            }
            addSubview(label.get());
        }
        // Titles start at 20 in the grouped style, at 20 + 16 = 36 in the inset one and at 16 in a
        // plain table.
        const CGFloat x =
            _style == UITableViewStyleGrouped ? kGroupedTitleInset : rowInset() + kMargin;
        const CGFloat height = label->intrinsicContentSize().height;
        // A grouped title hangs near the bottom of its header: with a header of 38 at top 0 and a
        // label 16 high, y is 38 - 7 - 16 = 15. A plain title is centred: a label 20 high in 28
        // points gets y = 4.
        const CGFloat y = grouped ? g.top + g.headerHeight - kGroupedTitleGap - height
                                  : g.top + (g.headerHeight - height) / 2;
        label->setFrame({{x, y}, {std::max<CGFloat>(0, bounds().size.width - 2 * x), height}});
    }
    // Labels of sections that were not met above are removed, so _headers holds no more than the
    // titles in view.
    for (auto it = _headers.begin(); it != _headers.end();) {
        if (shown.count(it->first)) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        it = _headers.erase(it);
    }
}

UITableViewCell* UITableView::cellForRowAtIndexPath(NSIndexPath* indexPath) const {
    if (!indexPath) return nullptr;
    auto it = _visible.find({indexPath->section(), indexPath->row()});
    // Null also for a row that exists but is out of view, as it has no cell then.
    return it == _visible.end() ? nullptr : it->second.get();
}

std::vector<Ref<UITableViewCell>> UITableView::visibleCells() const {
    std::vector<Ref<UITableViewCell>> cells;
    cells.reserve(_visible.size());
    // The map is ordered by section and then row, so the cells come out from top to bottom, in
    // step with indexPathsForVisibleRows.
    for (const auto& [row, cell] : _visible)
        cells.push_back(cell);
    return cells;
}

std::vector<Ref<NSIndexPath>> UITableView::indexPathsForVisibleRows() const {
    std::vector<Ref<NSIndexPath>> paths;
    paths.reserve(_visible.size());
    for (const auto& [row, cell] : _visible) {
        paths.push_back(NSIndexPath::indexPathForRow_inSection(row.second, row.first));
    }
    return paths;
}

Ref<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell* cell) const {
    for (const auto& [row, visible] : _visible) {
        if (visible.get() == cell)
            return NSIndexPath::indexPathForRow_inSection(row.second, row.first);
    }
    return nullptr;
}

UILabel* UITableView::headerLabelForSection(int64_t section) const {
    auto it = _headers.find(section);
    return it == _headers.end() ? nullptr : it->second.get();
}

void UITableView::scrollToRowAtIndexPath_atScrollPosition_animated(
    NSIndexPath* indexPath, UITableViewScrollPosition position, bool animated) {
    ensureLoaded();
    if (!indexPath || !exists({indexPath->section(), indexPath->row()})) return;
    const CGRect rect = rowRect({indexPath->section(), indexPath->row()});
    const CGFloat visible = bounds().size.height;
    const CGFloat current = contentOffset().y;
    CGFloat y = current;
    // Take a row 44 high at 1000 in a table 600 high. Top gives 1000, Middle 1022 - 300 = 722 and
    // Bottom 1044 - 600 = 444. None moves as little as it can: from 0 it goes to 444, and it stays
    // put when the row is already fully in view.
    switch (position) {
    case UITableViewScrollPositionTop:
        y = rect.origin.y;
        break;
    case UITableViewScrollPositionMiddle:
        y = rect.origin.y + rect.size.height / 2 - visible / 2;
        break;
    case UITableViewScrollPositionBottom:
        y = rect.origin.y + rect.size.height - visible;
        break;
    case UITableViewScrollPositionNone:
        if (rect.origin.y < current)
            y = rect.origin.y;
        else if (rect.origin.y + rect.size.height > current + visible)
            y = rect.origin.y + rect.size.height - visible;
        break;
    }
    // Content shorter than the table would give a negative limit. The max makes it 0, since
    // std::clamp needs a lower bound no greater than its upper one.
    const CGFloat maxY = std::max<CGFloat>(0, contentSize().height - visible);
    y = std::clamp<CGFloat>(y, 0, maxY);
    setContentOffset_animated({contentOffset().x, y}, animated);
    setNeedsLayout();
}

// ---- Selection

Ref<NSIndexPath> UITableView::indexPathForSelectedRow() const {
    if (!_selected) return nullptr;
    return NSIndexPath::indexPathForRow_inSection(_selected->second, _selected->first);
}

void UITableView::selectRowAtIndexPath_animated_scrollPosition(NSIndexPath* indexPath,
                                                               bool animated,
                                                               UITableViewScrollPosition position) {
    ensureLoaded();
    // The old selection goes first, whatever is asked for, so a null path or one to a missing row
    // just clears it. The delegate is not told from here; touchesEnded_withEvent does that for
    // taps.
    if (_selected) {
        if (UITableViewCell* old = cellForRowAtIndexPath(indexPathForSelectedRow().get())) {
            old->setSelected_animated(false, animated);
        }
        _selected.reset();
    }
    if (!indexPath || !exists({indexPath->section(), indexPath->row()})) return;
    // Recorded even when the row has no cell at the moment; layoutSubviews applies it once the
    // cell is made.
    _selected = Row{indexPath->section(), indexPath->row()};
    if (UITableViewCell* cell = cellForRowAtIndexPath(indexPath)) {
        cell->setSelected_animated(true, animated);
    }
    if (position != UITableViewScrollPositionNone) {
        scrollToRowAtIndexPath_atScrollPosition_animated(indexPath, position, animated);
    }
}

void UITableView::deselectRowAtIndexPath_animated(NSIndexPath* indexPath, bool animated) {
    // Nothing happens unless this very row is selected; an empty _selected differs from any row,
    // so it ends here too.
    if (!indexPath || _selected != Row{indexPath->section(), indexPath->row()}) return;
    _selected.reset();
    if (UITableViewCell* cell = cellForRowAtIndexPath(indexPath)) {
        cell->setSelected_animated(false, animated);
    }
}

void UITableView::setHighlightedRow(std::optional<Row> row) {
    if (_highlighted == row) return;
    if (_highlighted) {
        // The row may have been scrolled out or recycled since, in which case there is no cell to
        // change and recycle has already cleared its highlight.
        auto it = _visible.find(*_highlighted);
        if (it != _visible.end()) it->second->setHighlighted(false);
    }
    _highlighted = row;
    if (row) {
        auto it = _visible.find(*row);
        if (it != _visible.end()) it->second->setHighlighted(true);
    }
}

namespace {

std::optional<CGPoint> firstLocation(const UITouchSet& touches, UIView* view) {
    // Only the first touch counts; further fingers are ignored.
    if (touches.empty() || !touches.front()) return std::nullopt;
    return touches.front()->locationInView(view);
}

} // namespace

void UITableView::touchesBegan_withEvent(const UITouchSet& touches, UIEvent*) {
    setHighlightedRow(std::nullopt);
    // With no row highlighted here, the moved and ended handlers do nothing, so these conditions
    // rule out the whole tap and not just its highlight.
    if (!_allowsSelection || _editing || touchCaughtMotion()) return;
    const std::optional<CGPoint> point = firstLocation(touches, this);
    if (!point) return;
    Ref<NSIndexPath> path = indexPathForRowAtPoint(*point);
    if (!path) return;
    setHighlightedRow(Row{path->section(), path->row()});
}

void UITableView::touchesMoved_withEvent(const UITouchSet& touches, UIEvent*) {
    if (!_highlighted) return;
    const std::optional<CGPoint> point = firstLocation(touches, this);
    Ref<NSIndexPath> path = point ? indexPathForRowAtPoint(*point) : nullptr;
    // Leaving the row ends the tap for good: the handler returns early once nothing is
    // highlighted, so sliding back does not light the row again.
    if (!path || Row{path->section(), path->row()} != *_highlighted) {
        setHighlightedRow(std::nullopt);
    }
}

void UITableView::touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) {
    // Checks the final position first, so a finger lifted outside the highlighted row selects
    // nothing.
    touchesMoved_withEvent(touches, event);
    if (!_highlighted) return;
    // Copied before the highlight is cleared, as that empties the optional.
    const Row row = *_highlighted;
    setHighlightedRow(std::nullopt);
    // The delegate may let go of the table during its callback, for instance by replacing the
    // screen.
    Ref<UITableView> protector = this;
    Ref<NSIndexPath> path = NSIndexPath::indexPathForRow_inSection(row.second, row.first);
    // Selected before the delegate is told, so indexPathForSelectedRow already answers the new row
    // in the callback.
    selectRowAtIndexPath_animated_scrollPosition(path.get(), false, UITableViewScrollPositionNone);
    Ref<NSObject> delegate = this->delegate();
    if (responds(delegate.get(), SELECTOR("tableView:didSelectRowAtIndexPath:"))) {
        objc_msgSend(delegate.get(), SELECTOR("tableView:didSelectRowAtIndexPath:"), this,
                     path.get());
    }
}

void UITableView::touchesCancelled_withEvent(const UITouchSet&, UIEvent*) {
    // A cancelled touch only loses its highlight; the earlier selection stays and the delegate
    // hears nothing.
    setHighlightedRow(std::nullopt);
}
