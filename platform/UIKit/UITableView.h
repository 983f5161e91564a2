// UITableView: a scroll view of rows in sections, asked of a data source and a delegate.
//
// The data source and the delegate are weak and are asked through objc_msgSend with the device's
// selectors; an optional one that the object does not implement (respondsToSelector: says) falls
// back to the table's own value. What each selector must be registered with:
//   data source
//     "numberOfSectionsInTableView:"        int64_t (UITableView*)                 optional, 1
//     "tableView:numberOfRowsInSection:"    int64_t (UITableView*, int64_t)        required
//     "tableView:cellForRowAtIndexPath:"    Ref<UITableViewCell> (UITableView*, NSIndexPath*)
//                                           required; returns a strong reference (a dequeued cell
//                                           or a new one), never a raw pointer
//     "tableView:titleForHeaderInSection:"  std::optional<std::string> (UITableView*, int64_t)
//                                           optional, nil: no title
//   delegate
//     "tableView:heightForRowAtIndexPath:"  double (UITableView*, NSIndexPath*)    optional,
//                                           rowHeight
//     "tableView:heightForHeaderInSection:" double (UITableView*, int64_t)         optional
//     "tableView:willDisplayCell:forRowAtIndexPath:"
//                                           void (UITableView*, UITableViewCell*, NSIndexPath*)
//     "tableView:didSelectRowAtIndexPath:"  void (UITableView*, NSIndexPath*)
// A data source without "tableView:numberOfRowsInSection:" or "tableView:cellForRowAtIndexPath:"
// gives a table without rows (the device would stop the app; here one log line says why), and a
// nil cell leaves its row empty with one log line.
//
// Counts, heights and titles are asked for every row when the data is loaded (reloadData, or the
// first layout); cells only for the rows that are visible, when the table lays out (every scroll
// lays out). rowHeight defaults to 44 points, the height the device gives a standard row: rows
// size themselves only through the delegate's height, not from their constraints. A cell that
// scrolls out is taken out of the table and kept in the reuse pool of its identifier (a cell
// without one is let go); dequeueReusableCellWithIdentifier hands it out again after sending it
// "prepareForReuse", as the device does just before reuse, so each reuse is prepared exactly once.
//
// Layout by style, with the device's metrics:
//   plain         rows the table's width; a titled section has a 28-point header with the title
//                 in 17-point semibold label colour at the leading margin (headers do not stay
//                 pinned while scrolling); no spacing between sections.
//   grouped       rows the table's width; each section is preceded by a header, 38 points with a
//                 title drawn as the device draws it (the title in capitals, 13 points,
//                 secondaryLabelColor, 20 points in, in line with the cards a grouped list
//                 draws, 7 points above the first row), 35 points for
//                 an untitled first section and 17 for an untitled later one, and followed by 18
//                 points of spacing.
//   insetGrouped  as grouped, with the rows inset 20 points on each side (titles 20 points
//                 further in), and each section a card with 10-point corners: the table sets
//                 the cell's layer to cornerRadius 10 with maskedCorners the top corners in the
//                 first row, the bottom ones in the last (all four in a section of one row, none
//                 between), and makes the cell clip to its bounds, whenever it displays it.
// The background is systemBackgroundColor (plain) or systemGroupedBackgroundColor (grouped
// styles); a cell's background is systemBackgroundColor (plain) or
// secondarySystemGroupedBackgroundColor (grouped styles) unless it was given one (by itself or
// by an appearance proxy). With
// UITableViewCellSeparatorStyleSingleLine every row but the last of a grouped section has a
// hairline separator in separatorColor from the cell's 16-point margin (plain: under every row).
//
// Selection: a touch that begins on a row highlights its cell; when it ends on that row the
// previous selection is cleared, the cell is selected (showing its selected background view) and
// the delegate gets "tableView:didSelectRowAtIndexPath:". A touch that moves off the row or is
// cancelled (a pan taking over) selects nothing, nor does one that stopped the table scrolling
// (UIScrollView::touchCaughtMotion). Nothing is selected while editing or with allowsSelection
// NO. Main thread only.
#pragma once

#include <Foundation/NSIndexPath.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIScrollView.h>
#include <UIKit/UITableViewCell.h>
#include <objc/Ref.h>
#include <objc/Weak.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

enum UITableViewStyle : int64_t {
    UITableViewStylePlain = 0,
    UITableViewStyleGrouped = 1,
    UITableViewStyleInsetGrouped = 2,
};

enum UITableViewCellSeparatorStyle : int64_t {
    UITableViewCellSeparatorStyleNone = 0,
    UITableViewCellSeparatorStyleSingleLine = 1,
};

enum UITableViewScrollPosition : int64_t {
    UITableViewScrollPositionNone = 0,
    UITableViewScrollPositionTop = 1,
    UITableViewScrollPositionMiddle = 2,
    UITableViewScrollPositionBottom = 3,
};

enum UITableViewRowAnimation : int64_t {
    UITableViewRowAnimationFade = 0,
    UITableViewRowAnimationRight = 1,
    UITableViewRowAnimationLeft = 2,
    UITableViewRowAnimationTop = 3,
    UITableViewRowAnimationBottom = 4,
    UITableViewRowAnimationNone = 5,
    UITableViewRowAnimationMiddle = 6,
    UITableViewRowAnimationAutomatic = 100,
};

class UITableView : public UIScrollView {
    OBJC_CLASS_WITH_INIT(UITableView, UIScrollView)

public:
    // Registered as "initWithFrame:style:".
    virtual UITableView* initWithFrame_style(CGRect frame, UITableViewStyle style);
    // A plain table.
    UITableView* initWithFrame(CGRect frame) override;
    UITableView* init();

    UITableViewStyle style() const { return _style; }

    // Weak; setting either reloads the data at the next layout. The delegate is the scroll
    // view's: it hears of scrolling too (UIKit/UIScrollView.h).
    NSObject* dataSource() const { return _dataSource.get(); }
    void setDataSource(NSObject* dataSource);
    void setDelegate(NSObject* delegate) override;

    // The height of a row when the delegate does not give one; 44 by default. Not positive or
    // not finite: 44.
    CGFloat rowHeight() const { return _rowHeight; }
    void setRowHeight(CGFloat height);
    UITableViewCellSeparatorStyle separatorStyle() const { return _separatorStyle; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle style);
    // Never nil; nil restores separatorColor.
    UIColor* separatorColor() const { return _separatorColor.get(); }
    void setSeparatorColor(UIColor* color);
    bool allowsSelection() const { return _allowsSelection; }
    void setAllowsSelection(bool allows) { _allowsSelection = allows; }
    bool isEditing() const { return _editing; }
    void setEditing(bool editing) { setEditing_animated(editing, false); }
    // Passes the state on to the visible cells (and to the cells made later).
    void setEditing_animated(bool editing, bool animated);

    // A view above the first section, as wide as the table and as tall as its frame when set;
    // it scrolls with the rows. nil (the default) for none.
    UIView* tableHeaderView() const { return _tableHeaderView.get(); }
    void setTableHeaderView(UIView* view);

    // ---- Cells
    // A class (a UITableViewCell subclass) made through "initWithStyle:reuseIdentifier:" with
    // UITableViewCellStyleDefault when a dequeue finds no free cell. nil forgets the identifier.
    void registerClass_forCellReuseIdentifier(Class cellClass, const std::string& identifier);
    // A free cell of the identifier (sent "prepareForReuse" first), else a new cell of the
    // class registered for it, else nil.
    Ref<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // The same, for an identifier with a registered class: never nil then. An identifier
    // without one is a programming error: one log line and nil.
    Ref<UITableViewCell>
    dequeueReusableCellWithIdentifier_forIndexPath(const std::string& identifier,
                                                   NSIndexPath* indexPath);

    // Asks the data source and delegate again for everything; visible cells go back to the
    // reuse pool and the visible rows are asked for cells at the next layout.
    void reloadData();
    // Asks for the heights again, and for new cells of the given rows that are visible (their
    // old cells go back to the pool). Rows that do not exist are skipped.
    void reloadRowsAtIndexPaths_withRowAnimation(const std::vector<Ref<NSIndexPath>>& indexPaths,
                                                 UITableViewRowAnimation animation);

    // The loaded counts (loading the data first when it was never loaded).
    int64_t numberOfSections();
    int64_t numberOfRowsInSection(int64_t section);

    // The cell of a visible row, nil for a row off screen or one that does not exist.
    UITableViewCell* cellForRowAtIndexPath(NSIndexPath* indexPath) const;
    // The cells of the visible rows, in index path order.
    std::vector<Ref<UITableViewCell>> visibleCells() const;
    std::vector<Ref<NSIndexPath>> indexPathsForVisibleRows() const;
    // The row of a visible cell, or nil.
    Ref<NSIndexPath> indexPathForCell(const UITableViewCell* cell) const;
    // The row under `point` (in the table's coordinates, that is the content's), or nil.
    Ref<NSIndexPath> indexPathForRowAtPoint(CGPoint point);
    // The row's frame in the table's coordinates; CGRectZero for a row that does not exist.
    CGRect rectForRowAtIndexPath(NSIndexPath* indexPath);
    // The header's frame; CGRectZero for a section that does not exist.
    CGRect rectForHeaderInSection(int64_t section);
    // The header label of a visible titled section, or nil.
    UILabel* headerLabelForSection(int64_t section) const;

    // Scrolls so that the row stands at the top, middle or bottom (None: the least scrolling that
    // shows it whole), kept within the content. A row that does not exist does nothing.
    void scrollToRowAtIndexPath_atScrollPosition_animated(NSIndexPath* indexPath,
                                                          UITableViewScrollPosition position,
                                                          bool animated);

    // ---- Selection
    // nil when no row is selected.
    Ref<NSIndexPath> indexPathForSelectedRow() const;
    // Selects the row without telling the delegate (as on the device); nil clears the selection.
    void selectRowAtIndexPath_animated_scrollPosition(NSIndexPath* indexPath, bool animated,
                                                      UITableViewScrollPosition position);
    void deselectRowAtIndexPath_animated(NSIndexPath* indexPath, bool animated);

    void layoutSubviews() override;
    void touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled_withEvent(const UITouchSet& touches, UIEvent* event) override;

private:
    using Row = std::pair<int64_t, int64_t>; // section, row
    struct SectionGeometry {
        CGFloat top = 0; // where the header starts
        CGFloat headerHeight = 0;
        std::optional<std::string> title;
        // The top of each row from the first row's top, and one past the last row.
        std::vector<CGFloat> rowTops;
        CGFloat footerHeight = 0;
        CGFloat rowsTop() const { return top + headerHeight; }
        CGFloat bottom() const { return rowsTop() + rowTops.back() + footerHeight; }
    };

    void ensureLoaded();
    void loadData();
    // Rows that exist are those of the loaded data.
    bool exists(Row row) const;
    CGRect rowRect(Row row) const;
    // The visible rows, top to bottom.
    std::vector<Row> rowsIn(CGFloat top, CGFloat bottom) const;
    std::optional<Row> rowAtY(CGFloat y) const;
    // Takes the cell out of the table and keeps it for reuse when it has an identifier.
    void recycle(Ref<UITableViewCell> cell);
    Ref<UITableViewCell> makeCell(Row row);
    void configureDisplayedCell(UITableViewCell* cell, Row row);
    void layoutHeaders(CGFloat top, CGFloat bottom);
    void applyDefaultBackground();
    void setHighlightedRow(std::optional<Row> row);
    CGFloat rowInset() const;

    UITableViewStyle _style = UITableViewStylePlain;
    Weak<NSObject> _dataSource;
    CGFloat _rowHeight = 44;
    UITableViewCellSeparatorStyle _separatorStyle = UITableViewCellSeparatorStyleSingleLine;
    Ref<UIColor> _separatorColor;
    bool _allowsSelection = true;
    bool _editing = false;
    bool _loaded = false;
    Ref<UIView> _tableHeaderView;
    bool _needsReload = true;

    std::vector<SectionGeometry> _sections;
    std::map<Row, Ref<UITableViewCell>> _visible;
    std::map<int64_t, Ref<UILabel>> _headers;
    std::unordered_map<std::string, std::vector<Ref<UITableViewCell>>> _reusePool;
    std::unordered_map<std::string, Class> _registered;
    std::optional<Row> _selected;
    std::optional<Row> _highlighted;
};
