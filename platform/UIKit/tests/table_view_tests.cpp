/*
 * Tests the table view by giving it a data source and delegates that record every question and
 * event, then comparing its geometry, cells and selection with numbers worked out by hand. The
 * source builds a cell only when the table's pool has none to give, so the difference between
 * cells asked for and cells made is the number of reuses. Row counts are set before the table is
 * laid out or reloaded, because layout is what makes it fetch cells. Scrolling is tested both by
 * setting the offset directly and by simulated drags and flicks that run frame by frame.
 */
#include <Foundation/NSIndexPath.h>
#include <QuartzCore/CALayer.h>
#include <UIKit/UIAppearance.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UITableView.h>
#include <UIKit/UITableViewCell.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>

#include "interaction_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Path = std::pair<int64_t, int64_t>; // section, row

// A cell that counts its reuses.
class CountingCell : public UITableViewCell {
    OBJC_CLASS(CountingCell, UITableViewCell)

public:
    // Goes up only when the cell comes back from the pool; a new cell stays at 0 until its first
    // reuse.
    int prepared = 0;
    int layouts = 0;
    void layoutSubviews() override {
        // The base class does the real layout; the override only adds the count.
        UITableViewCell::layoutSubviews();
        ++layouts;
    }
    void prepareForReuse() override {
        UITableViewCell::prepareForReuse();
        ++prepared;
    }
};

// A data source of sections of rows, with optional titles; records what it is asked.
class ListSource : public NSObject {
    OBJC_CLASS(ListSource, NSObject)

public:
    // One entry for each section, holding its number of rows: {2, 3} is two sections with two and
    // three rows.
    std::vector<int64_t> rows;
    // Keyed by section. A section without an entry has no title, which the table treats
    // differently from a titled one.
    std::map<int64_t, std::string> titles;
    int cellsAsked = 0;
    // The requests in the order they came, for tests that care which rows were asked for and not
    // only how many.
    std::vector<Path> cellRequests;
    // Counts new cells only, so cellsAsked - made is the number of cells that came from the pool.
    int made = 0;
    // Keeps a Ref to every cell ever made, so that those waiting in the pool can be inspected as
    // well as those on screen.
    std::vector<Ref<CountingCell>> allCells;

    int64_t numberOfSectionsInTableView(UITableView*) { return static_cast<int64_t>(rows.size()); }
    int64_t tableView_numberOfRowsInSection(UITableView*, int64_t section) {
        // at() throws for a section outside the list instead of reading past its end.
        return rows.at(static_cast<size_t>(section));
    }
    std::optional<std::string> tableView_titleForHeaderInSection(UITableView*, int64_t section) {
        auto it = titles.find(section);
        if (it == titles.end()) return std::nullopt;
        return it->second;
    }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* table, NSIndexPath* path) {
        ++cellsAsked;
        cellRequests.emplace_back(path->section(), path->row());
        // Null means that the pool has no cell to give. The identifier must be the same here and
        // where the cell is made, or no cell would ever be found again.
        Ref<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier("Row");
        if (!cell) {
            ++made;
            // Held by its own type because allCells stores CountingCell, while the method returns
            // the base type.
            Ref<CountingCell> fresh = CountingCell::alloc();
            fresh->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, std::string("Row"));
            allCells.push_back(fresh);
            cell = fresh.get();
        }
        // Written on new and reused cells alike. A test can then tell from the text whether a cell
        // really stands for the row it is shown at.
        cell->textLabel()->setText("row " + std::to_string(path->section()) + "." +
                                   std::to_string(path->row()));
        return cell;
    }
};

// Gives each row a height from a table and records selections.
class HeightDelegate : public NSObject {
    OBJC_CLASS(HeightDelegate, NSObject)

public:
    std::map<Path, double> heights;
    // Every height question in order, so a test can see that no row is asked about twice.
    std::vector<Path> asked;
    std::vector<Path> selected;
    std::vector<Path> displayed;

    double tableView_heightForRowAtIndexPath(UITableView*, NSIndexPath* path) {
        asked.emplace_back(path->section(), path->row());
        auto it = heights.find({path->section(), path->row()});
        // The fallback of 50 differs from the table's own default of 44, so a layout shows which
        // of the two was used.
        return it == heights.end() ? 50 : it->second;
    }
    void tableView_didSelectRowAtIndexPath(UITableView*, NSIndexPath* path) {
        selected.emplace_back(path->section(), path->row());
    }
    void tableView_willDisplayCell_forRowAtIndexPath(UITableView*, UITableViewCell* cell,
                                                     NSIndexPath* path) {
        displayed.emplace_back(path->section(), path->row());
    }
};

// Only selection: no heights.
class SelectionDelegate : public NSObject {
    OBJC_CLASS(SelectionDelegate, NSObject)

public:
    std::vector<Path> selected;
    void tableView_didSelectRowAtIndexPath(UITableView*, NSIndexPath* path) {
        selected.emplace_back(path->section(), path->row());
    }
};

} // namespace

// The cell needs no selector table here: it only overrides virtual methods of its base class.
OBJC_IMPLEMENT(CountingCell)
OBJC_IMPLEMENT_WITH_METHODS(ListSource)
void ListSource::objcMethods(Class cls) {
    // The table's questions arrive under these selectors, so each string has to match its method
    // exactly, colons included.
    objc::addMethod<&ListSource::numberOfSectionsInTableView>(cls, "numberOfSectionsInTableView:");
    objc::addMethod<&ListSource::tableView_numberOfRowsInSection>(
        cls, "tableView:numberOfRowsInSection:");
    objc::addMethod<&ListSource::tableView_titleForHeaderInSection>(
        cls, "tableView:titleForHeaderInSection:");
    objc::addMethod<&ListSource::tableView_cellForRowAtIndexPath>(
        cls, "tableView:cellForRowAtIndexPath:");
}
OBJC_IMPLEMENT_WITH_METHODS(HeightDelegate)
void HeightDelegate::objcMethods(Class cls) {
    objc::addMethod<&HeightDelegate::tableView_heightForRowAtIndexPath>(
        cls, "tableView:heightForRowAtIndexPath:");
    objc::addMethod<&HeightDelegate::tableView_didSelectRowAtIndexPath>(
        cls, "tableView:didSelectRowAtIndexPath:");
    objc::addMethod<&HeightDelegate::tableView_willDisplayCell_forRowAtIndexPath>(
        cls, "tableView:willDisplayCell:forRowAtIndexPath:");
}
OBJC_IMPLEMENT_WITH_METHODS(SelectionDelegate)
void SelectionDelegate::objcMethods(Class cls) {
    // Registers selection alone. The table finds no height method on this delegate and falls back
    // to its own row height.
    objc::addMethod<&SelectionDelegate::tableView_didSelectRowAtIndexPath>(
        cls, "tableView:didSelectRowAtIndexPath:");
}

namespace {

// Takes the section first, like Path, while the NSIndexPath factory takes the row first; the swap
// belongs here and nowhere else.
Ref<NSIndexPath> at(int64_t section, int64_t row) {
    return NSIndexPath::indexPathForRow_inSection(row, section);
}

// Turns the index paths into plain pairs, which compare by value and keep the table's order.
std::vector<Path> visibleRows(UITableView* table) {
    std::vector<Path> rows;
    for (const Ref<NSIndexPath>& p : table->indexPathsForVisibleRows()) {
        rows.emplace_back(p->section(), p->row());
    }
    return rows;
}

struct TableFixture : interaction::WindowTest {
    // This Ref keeps the source alive. The table refers to it only weakly, so without it the table
    // would lose its data.
    Ref<ListSource> source = ListSource::alloc()->init();

    // Returns a table that already has its cells, laid out from the rows the source holds at the
    // time of the call. No delegate is set, so a test that needs one sets it afterwards.
    Ref<UITableView> makeTable(UITableViewStyle style, CGSize size = {390, 440}) {
        Ref<UITableView> table = UITableView::alloc()->initWithFrame_style({{0, 0}, size}, style);
        table->setDataSource(source.get());
        window->addSubview(table.get());
        table->layoutIfNeeded();
        return table;
    }

    // Moves the content at once, without animation or passing time. The forced layout makes the
    // cells match the new offset before the call returns.
    void scrollTo(UITableView* table, CGFloat y) {
        table->setContentOffset({0, y});
        table->setNeedsLayout();
        table->layoutIfNeeded();
    }

    using interaction::WindowTest::tap;
    // A tap in the middle of the row, as the application delivers it.
    void tap(UITableView* table, NSIndexPath* path) {
        // The rectangle is in content coordinates and the touch in window coordinates. The row
        // must be on screen, or the point falls outside the table.
        const CGRect r = table->rectForRowAtIndexPath(path);
        // The one-point tap belongs to the base fixture. Declaring a tap here would hide it, which
        // is why the using declaration is needed.
        tap(table->convertPoint_toView(
            {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2}, nullptr));
    }
};

} // namespace

TEST(NSIndexPathForTables, RowAndItemGiveTheSamePath) {
    Ref<NSIndexPath> row = NSIndexPath::indexPathForRow_inSection(3, 1);
    Ref<NSIndexPath> item = NSIndexPath::indexPathForItem_inSection(3, 1);
    EXPECT_TRUE(row->isEqual(item.get()));
    EXPECT_EQ(item->row(), 3);
    EXPECT_EQ(item->section(), 1);
    // Row 1 of section 3 is not row 3 of section 1: both numbers count, each in its place.
    EXPECT_FALSE(row->isEqual(NSIndexPath::indexPathForRow_inSection(1, 3).get()));
}

TEST_F(TableFixture, CountsHeightsAndTitlesAreAskedAndShapeTheGroupedLayout) {
    source->rows = {2, 3};
    source->titles = {{1, "Wallpapers"}};
    Ref<HeightDelegate> delegate = HeightDelegate::alloc()->init();
    delegate->heights = {{{0, 1}, 80}, {{1, 2}, 64}};
    // Built by hand and not with makeTable, because the delegate has to be there before the first
    // layout for the height and display records to be exact.
    Ref<UITableView> table =
        UITableView::alloc()->initWithFrame_style({{0, 0}, {390, 844}}, UITableViewStyleGrouped);
    table->setDataSource(source.get());
    table->setDelegate(delegate.get());
    window->addSubview(table.get());
    table->layoutIfNeeded();

    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(1), 3);
    // Two rows and three rows make five questions, one for each row.
    EXPECT_EQ(delegate->asked.size(), 5u);
    // Untitled first section: 35-point header; rows 50 + 80; 18 after; titled header 38;
    // rows 50 + 50 + 64; 18 after.
    EXPECT_EQ(table->rectForRowAtIndexPath(at(0, 0).get()), CGRectMake(0, 35, 390, 50));
    // 35 for the header and 50 for the first row put this one at 85.
    EXPECT_EQ(table->rectForRowAtIndexPath(at(0, 1).get()), CGRectMake(0, 85, 390, 80));
    // The first section ends at 35 + 130 + 18 = 183, where the titled header begins.
    EXPECT_EQ(table->rectForHeaderInSection(1), CGRectMake(0, 183, 390, 38));
    // The second section's rows start at 183 + 38 = 221, and two rows of 50 come before this one:
    // 321.
    EXPECT_EQ(table->rectForRowAtIndexPath(at(1, 2).get()), CGRectMake(0, 321, 390, 64));
    EXPECT_EQ(table->contentSize().height, 35 + 130 + 18 + 38 + 164 + 18);

    UILabel* header = table->headerLabelForSection(1);
    ASSERT_NE(header, nullptr);
    // The source said "Wallpapers"; the grouped style shows section titles in capitals.
    EXPECT_EQ(header->text(), "WALLPAPERS");
    EXPECT_EQ(header->font()->pointSize(), 13);
    EXPECT_EQ(header->textColor(), UIColor::secondaryLabelColor());
    EXPECT_EQ(header->superview(), table.get());
    // Above the section's first row, with the device's 7-point gap, at the 20-point margin
    // where a grouped list's cards start.
    EXPECT_DOUBLE_EQ(header->frame().origin.y + header->frame().size.height, 221 - 7);
    EXPECT_EQ(header->frame().origin.x, 20);
    // An untitled section keeps its header space but gets no label.
    EXPECT_EQ(table->headerLabelForSection(0), nullptr);

    // The content is 403 points high and the table 844, so every row is displayed, once and from
    // top to bottom.
    EXPECT_EQ(delegate->displayed, (std::vector<Path>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}}));
    EXPECT_EQ(table->backgroundColor(), UIColor::systemGroupedBackgroundColor());
    UITableViewCell* cell = table->cellForRowAtIndexPath(at(1, 0).get());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->backgroundColor(), UIColor::secondarySystemGroupedBackgroundColor());
    EXPECT_EQ(cell->textLabel()->text(), "row 1.0");
}

TEST_F(TableFixture, RowHeightIsUsedWhenTheDelegateGivesNone) {
    struct Case {
        const char* name;
        bool withDelegate;
        // Empty means that the row height is never set, which differs from setting it to some
        // value.
        std::optional<CGFloat> rowHeight;
        CGFloat expected;
    };
    const Case cases[] = {
        {"no delegate, default", false, std::nullopt, 44},
        {"delegate without heights, default", true, std::nullopt, 44},
        {"delegate without heights, 60", true, 60, 60},
        {"nonsense row height falls back", true, -3, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source->rows = {4};
        Ref<SelectionDelegate> delegate = SelectionDelegate::alloc()->init();
        Ref<UITableView> table =
            UITableView::alloc()->initWithFrame_style({{0, 0}, {390, 400}}, UITableViewStylePlain);
        // Set before the first layout, so the table never measures its rows with another height.
        if (c.rowHeight) table->setRowHeight(*c.rowHeight);
        table->setDataSource(source.get());
        if (c.withDelegate) table->setDelegate(delegate.get());
        table->layoutIfNeeded();
        // The last of four rows is checked because its position sums up the heights above it: at
        // 60 points it starts at 180.
        EXPECT_EQ(table->rectForRowAtIndexPath(at(0, 3).get()),
                  CGRectMake(0, 3 * c.expected, 390, c.expected));
        EXPECT_EQ(table->contentSize().height, 4 * c.expected);
    }
}

TEST_F(TableFixture, OnlyVisibleRowsHaveCells) {
    source->rows = {100};
    Ref<UITableView> table = makeTable(UITableViewStylePlain, {390, 440});
    // 440 points of 44-point rows: rows 0..9.
    EXPECT_EQ(source->cellsAsked, 10);
    EXPECT_EQ(table->visibleCells().size(), 10u);
    EXPECT_NE(table->cellForRowAtIndexPath(at(0, 9).get()), nullptr);
    // Row 10 starts at 440, exactly on the lower edge. Touching the edge does not make a row
    // visible.
    EXPECT_EQ(table->cellForRowAtIndexPath(at(0, 10).get()), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath(at(0, 99).get()), nullptr);
    // A section that does not exist gives null, like a row that is out of sight.
    EXPECT_EQ(table->cellForRowAtIndexPath(at(3, 0).get()), nullptr);

    // Half a row scrolled: row 10 comes in, row 0 still shows its lower half.
    scrollTo(table.get(), 22);
    // At offset 22 the table shows 22 to 462. Row 0 reaches down to 44 and row 10 starts at 440,
    // so eleven rows have cells.
    EXPECT_EQ(visibleRows(table.get()).front(), (Path{0, 0}));
    EXPECT_EQ(visibleRows(table.get()).back(), (Path{0, 10}));
    // Row 50 starts at 2200 and row 60 at 2640, so the shown part holds ten whole rows and none is
    // cut.
    scrollTo(table.get(), 44 * 50);
    EXPECT_EQ(table->cellForRowAtIndexPath(at(0, 0).get()), nullptr);
    std::vector<Path> expected;
    for (int64_t r = 50; r < 60; ++r)
        expected.emplace_back(0, r);
    EXPECT_EQ(visibleRows(table.get()), expected);
    // The table's subviews are the visible cells only.
    size_t cellsInTable = 0;
    for (const Ref<UIView>& v : table->subviews()) {
        if (v->isKindOfClass(UITableViewCell::objcClass())) ++cellsInTable;
    }
    EXPECT_EQ(cellsInTable, 10u);
    // The frame and the text must both fit the row that the table names for the cell; a reused
    // cell left with old contents would fail here.
    for (const Ref<UITableViewCell>& cell : table->visibleCells()) {
        Ref<NSIndexPath> path = table->indexPathForCell(cell.get());
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(cell->frame(), table->rectForRowAtIndexPath(path.get()));
        EXPECT_EQ(cell->textLabel()->text(), "row 0." + std::to_string(path->row()));
    }
}

TEST_F(TableFixture, CellsThatScrollOutAreReusedAndPreparedOncePerReuse) {
    source->rows = {1000};
    Ref<UITableView> table = makeTable(UITableViewStylePlain, {390, 440});
    // A screen and a half in small steps, as a drag goes, then a jump far down.
    for (CGFloat y = 0; y <= 660; y += 11)
        scrollTo(table.get(), y);
    // No row on screen before the jump is on screen after it. The old cells have to go back to the
    // pool before new rows ask for theirs, or more than eleven would be made.
    scrollTo(table.get(), 44 * 500);
    // Never more cells made than the rows that show at once (ten, eleven while one is cut).
    EXPECT_EQ(source->made, 11);
    const int reuses = source->cellsAsked - source->made;
    // The small steps bring in rows up to 24, 25 requests in all, and the jump brings ten more.
    // With eleven cells made, 24 requests were met from the pool.
    EXPECT_GT(reuses, 20);
    int prepared = 0;
    for (const Ref<CountingCell>& cell : source->allCells)
        prepared += cell->prepared;
    // One preparation for each cell taken from the pool, and none for a new one.
    EXPECT_EQ(prepared, reuses);
    // Every cell is either shown or waiting in the pool, none in between.
    size_t shown = 0;
    for (const Ref<CountingCell>& cell : source->allCells) {
        if (cell->superview() == table.get()) {
            ++shown;
            EXPECT_NE(table->indexPathForCell(cell.get()), nullptr);
        } else {
            // A cell in the pool has left the table's view tree and no longer answers for any row.
            EXPECT_EQ(cell->superview(), nullptr);
            EXPECT_EQ(table->indexPathForCell(cell.get()), nullptr);
        }
    }
    EXPECT_EQ(shown, table->visibleCells().size());
    EXPECT_EQ(visibleRows(table.get()).front(), (Path{0, 500}));

    // A scroll that brings no row in or out lays no cell out again.
    scrollTo(table.get(), 44 * 500 + 1);
    // Counted only after the step to offset +1, which brought in row 510. From +1 to +20 rows 500
    // to 510 stay the visible ones, so the sum must not move.
    int layouts = 0;
    for (const Ref<CountingCell>& cell : source->allCells)
        layouts += cell->layouts;
    scrollTo(table.get(), 44 * 500 + 2);
    scrollTo(table.get(), 44 * 500 + 20);
    int after = 0;
    for (const Ref<CountingCell>& cell : source->allCells)
        after += cell->layouts;
    EXPECT_EQ(after, layouts);
}

TEST_F(TableFixture, ATapSelectsTheRowTellsTheDelegateAndShowsTheSelectedBackground) {
    source->rows = {3, 3};
    Ref<HeightDelegate> delegate = HeightDelegate::alloc()->init();
    Ref<UITableView> table = makeTable(UITableViewStyleInsetGrouped, {390, 600});
    table->setDelegate(delegate.get());
    table->layoutIfNeeded();
    Ref<UIView> chosen = UIView::alloc()->init();
    UITableViewCell* cell = table->cellForRowAtIndexPath(at(1, 2).get());
    ASSERT_NE(cell, nullptr);
    // Inset cards leave 20 points on either side: 390 - 40 = 350 wide.
    EXPECT_EQ(cell->frame().origin.x, 20);
    EXPECT_EQ(cell->frame().size.width, 350);
    // Only handed over here. The view joins the cell when the row is selected, fills its bounds,
    // and leaves it on deselection.
    cell->setSelectedBackgroundView(chosen.get());

    tap(table.get(), at(1, 2).get());
    EXPECT_EQ(delegate->selected, (std::vector<Path>{{1, 2}}));
    EXPECT_TRUE(cell->isSelected());
    // The highlight belongs to the touch and ends with it; the selection stays.
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_EQ(chosen->superview(), cell);
    EXPECT_EQ(chosen->frame(), cell->bounds());
    ASSERT_NE(table->indexPathForSelectedRow(), nullptr);
    EXPECT_TRUE(table->indexPathForSelectedRow()->isEqual(at(1, 2).get()));

    // Another row: the first is deselected; the system's grey shows where none was given.
    tap(table.get(), at(0, 0).get());
    // The pointer is still good for this row because nothing has scrolled since it was fetched.
    EXPECT_FALSE(cell->isSelected());
    EXPECT_EQ(chosen->superview(), nullptr);
    UITableViewCell* first = table->cellForRowAtIndexPath(at(0, 0).get());
    EXPECT_TRUE(first->isSelected());
    EXPECT_TRUE(first->showsSelectedBackground());

    // Asked to animate, yet the state is expected to change at once, with no frames run in
    // between.
    table->deselectRowAtIndexPath_animated(at(0, 0).get(), true);
    EXPECT_FALSE(first->isSelected());
    EXPECT_FALSE(first->showsSelectedBackground());
    EXPECT_EQ(table->indexPathForSelectedRow(), nullptr);

    // Two separate reasons to refuse a tap. Selection is allowed again before editing starts, so
    // the second tap is refused for editing alone.
    table->setAllowsSelection(false);
    tap(table.get(), at(0, 1).get());
    table->setAllowsSelection(true);
    table->setEditing(true);
    tap(table.get(), at(0, 1).get());
    // Still the two taps from before: neither refused tap reached the delegate.
    EXPECT_EQ(delegate->selected, (std::vector<Path>{{1, 2}, {0, 0}}));
}

TEST_F(TableFixture, InsetGroupedSectionsAreCardsWithRoundedEnds) {
    // Y grows downwards, so the two MinY corners are the top ones.
    constexpr CACornerMask kTop = kCALayerMinXMinYCorner | kCALayerMaxXMinYCorner;
    constexpr CACornerMask kBottom = kCALayerMinXMaxYCorner | kCALayerMaxXMaxYCorner;
    // One row is both first and last, three rows have a middle without rounded corners, and forty
    // make the content long enough to scroll.
    source->rows = {1, 3, 40};
    Ref<UITableView> table = makeTable(UITableViewStyleInsetGrouped, {390, 844});
    // Whatever cell shows a row, and however it got there, has the corners of its place.
    auto checkCorners = [&] {
        // Without a visible cell the loop below would pass without checking anything.
        ASSERT_FALSE(table->visibleCells().empty());
        for (const Ref<UITableViewCell>& cell : table->visibleCells()) {
            Ref<NSIndexPath> path = table->indexPathForCell(cell.get());
            SCOPED_TRACE(std::to_string(path->section()) + "." + std::to_string(path->row()));
            const int64_t rows = source->rows[static_cast<size_t>(path->section())];
            CACornerMask expected = 0;
            // Two separate tests and not an either-or: in a section of one row, row 0 is also rows
            // - 1 and gets all four corners.
            if (path->row() == 0) expected |= kTop;
            if (path->row() == rows - 1) expected |= kBottom;
            EXPECT_EQ(cell->layer()->maskedCorners(), expected);
            // Every cell has the radius, middle rows too; the mask alone decides which corners
            // show it.
            EXPECT_EQ(cell->layer()->cornerRadius(), 10);
            // The radius cuts the cell's contents only when the cell clips.
            EXPECT_TRUE(cell->clipsToBounds());
        }
    };
    checkCorners();
    EXPECT_EQ(table->cellForRowAtIndexPath(at(0, 0).get())->layer()->maskedCorners(),
              kTop | kBottom)
        << "a section of one row is rounded all round";
    // Down the long section and back: cells change places through the reuse pool.
    for (CGFloat y : {600.0, 1200.0, 0.0}) {
        // A cell that was the first of its card may come back as a middle row, so its corners have
        // to be set afresh each time it is used.
        scrollTo(table.get(), y);
        checkCorners();
    }

    // The other styles leave the cell's corners to the cell.
    Ref<UITableView> grouped = makeTable(UITableViewStyleGrouped, {390, 844});
    UITableViewCell* cell = grouped->cellForRowAtIndexPath(at(1, 0).get());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->layer()->cornerRadius(), 0);
    EXPECT_EQ(cell->layer()->maskedCorners(), kCALayerAllCorners);
    EXPECT_FALSE(cell->clipsToBounds());
}

TEST_F(TableFixture, AMovedOrCancelledTouchSelectsNothing) {
    source->rows = {5};
    Ref<SelectionDelegate> delegate = SelectionDelegate::alloc()->init();
    Ref<UITableView> table = makeTable(UITableViewStylePlain);
    table->setDelegate(delegate.get());
    table->layoutIfNeeded();
    // Row 1 covers 44 to 88. The touch below at y 66 is in its middle, and since the table sits at
    // the window's origin, window and content coordinates agree.
    UITableViewCell* cell = table->cellForRowAtIndexPath(at(0, 1).get());
    Ref<UITouch> touch = UITouch::alloc()->init();
    touch->setWindow(window.get());
    touch->setWindowLocation({100, 66});
    UITouchSet touches{touch};
    // The touch methods are called directly, so this covers the table's own handling without the
    // window's delivery or the pan.
    table->touchesBegan_withEvent(touches, nullptr);
    EXPECT_TRUE(cell->isHighlighted());
    EXPECT_TRUE(cell->showsSelectedBackground());
    table->touchesCancelled_withEvent(touches, nullptr);
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_FALSE(cell->showsSelectedBackground());

    // The same touch starts again, now to be moved instead of cancelled.
    table->touchesBegan_withEvent(touches, nullptr);
    // 200 lies in row 4, which covers 176 to 220. Lifting there must select neither the row where
    // the touch began nor the one where it ended.
    touch->setWindowLocation({100, 200});
    table->touchesMoved_withEvent(touches, nullptr);
    table->touchesEnded_withEvent(touches, nullptr);
    EXPECT_FALSE(cell->isSelected());
    EXPECT_TRUE(delegate->selected.empty());
}

TEST_F(TableFixture, ScrollToRowPlacesItWithinTheContent) {
    source->rows = {100};
    Ref<UITableView> table = makeTable(UITableViewStylePlain, {390, 440});
    struct Case {
        const char* name;
        int64_t row;
        UITableViewScrollPosition position;
        CGFloat expected;
    };
    // The cases share one table and run in order. Row 12 covers 528 to 572 and is already visible
    // only because the case before it left the offset at 484.
    const Case cases[] = {
        {"top", 20, UITableViewScrollPositionTop, 880},
        {"middle", 20, UITableViewScrollPositionMiddle, 880 + 22 - 220},
        {"bottom", 20, UITableViewScrollPositionBottom, 880 + 44 - 440},
        {"none, already visible", 12, UITableViewScrollPositionNone, 880 + 44 - 440},
        {"none, below", 40, UITableViewScrollPositionNone, 1760 + 44 - 440},
        {"top, clamped at the end", 99, UITableViewScrollPositionTop, 4400 - 440},
        {"bottom, clamped at the start", 0, UITableViewScrollPositionBottom, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table->scrollToRowAtIndexPath_atScrollPosition_animated(at(0, c.row).get(), c.position,
                                                                false);
        table->layoutIfNeeded();
        // The offset stays between 0 and 4400 - 440 = 3960. Row 99 would need 4356 to be at the
        // top, and row 0 would need -396 to be at the bottom.
        EXPECT_EQ(table->contentOffset().y, c.expected);
        EXPECT_NE(table->cellForRowAtIndexPath(at(0, c.row).get()), nullptr);
    }
    // There is no row 100, so the request is ignored and the offset stays at 0, where the last
    // case left it.
    table->scrollToRowAtIndexPath_atScrollPosition_animated(at(0, 100).get(),
                                                            UITableViewScrollPositionTop, false);
    EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(TableFixture, RegisteredClassesAreMadeAndReloadAsksAgain) {
    // The source has no sections yet, so the table starts empty and its pool too.
    Ref<UITableView> table = makeTable(UITableViewStylePlain);
    // Without a registered class there is nothing to build a cell from, and both forms give null.
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Missing"), nullptr);
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier_forIndexPath("Missing", at(0, 0).get()),
              nullptr);
    // From here on the table can make the cell itself, and the new cell carries the identifier it
    // was asked for under.
    table->registerClass_forCellReuseIdentifier(CountingCell::objcClass(), "Counted");
    Ref<UITableViewCell> cell =
        table->dequeueReusableCellWithIdentifier_forIndexPath("Counted", at(0, 0).get());
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->isKindOfClass(CountingCell::objcClass()));
    EXPECT_EQ(cell->reuseIdentifier(), "Counted");

    source->rows = {2};
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_EQ(table->visibleCells().size(), 2u);
    source->rows = {1};
    // Cleared so that only the requests caused by the reload are compared.
    source->cellRequests.clear();
    // Row 7 does not exist, so it is skipped. The row count is read again as well: the second row
    // is gone although it was not named.
    table->reloadRowsAtIndexPaths_withRowAnimation({at(0, 0), at(0, 7)},
                                                   UITableViewRowAnimationNone);
    table->layoutIfNeeded();
    EXPECT_EQ(source->cellRequests, (std::vector<Path>{{0, 0}}));
    EXPECT_EQ(table->visibleCells().size(), 1u);
}

TEST_F(TableFixture, TheDataSourceIsWeak) {
    source->rows = {3};
    Ref<UITableView> table = makeTable(UITableViewStylePlain);
    EXPECT_EQ(table->visibleCells().size(), 3u);
    // Drops the last Ref to the source. The table has to see null from now on and not a dangling
    // pointer.
    source = nullptr;
    EXPECT_EQ(table->dataSource(), nullptr);
    table->reloadData();
    table->layoutIfNeeded();
    // A reload without a source clears the rows that were shown, instead of leaving the old cells
    // in place.
    EXPECT_TRUE(table->visibleCells().empty());
    EXPECT_EQ(table->numberOfSections(), 0);
}

TEST_F(TableFixture, ADragScrollsThroughThePanAndSelectsNothing) {
    source->rows = {100};
    Ref<SelectionDelegate> delegate = SelectionDelegate::alloc()->init();
    Ref<UITableView> table = makeTable(UITableViewStylePlain, {390, 440});
    table->setDelegate(delegate.get());
    table->layoutIfNeeded();
    // 200 points upwards in a third of a second; the content has to follow by the same distance.
    Ref<UITouch> touch = drag({200, 300}, {200, 100}, 20.0 / 60);
    // Held still before the lift: the content stays where the finger left it.
    advance(0.2);
    touchUp(touch, {200, 100});
    // A second of frames would reveal any coasting that began after the lift.
    frames(1);
    EXPECT_EQ(table->contentOffset().y, 200);
    EXPECT_FALSE(table->isDecelerating());
    EXPECT_TRUE(delegate->selected.empty());
    EXPECT_EQ(table->indexPathForSelectedRow(), nullptr);
    const std::vector<Path> rows = visibleRows(table.get());
    ASSERT_FALSE(rows.empty());
    // 200 / 44 is a little over 4.5, so row 4 is the first one that shows.
    EXPECT_EQ(rows.front().second, int64_t(table->contentOffset().y / 44));
    for (const Ref<UITableViewCell>& cell : table->visibleCells())
        EXPECT_FALSE(cell->isHighlighted());
}

TEST_F(TableFixture, CellsStayRightFrameByFrameWhileAFlickCoastsAndBounces) {
    source->rows = {1000};
    Ref<UITableView> table = makeTable(UITableViewStylePlain, {390, 440});
    // The largest offset at rest: 44000 - 440 = 43560. During a bounce the offset goes beyond it
    // for a while.
    const CGFloat maxY = 44 * 1000 - 440;
    // The rows that reach into the shown part, worked out from the geometry alone.
    auto expectedRows = [&] {
        const CGFloat top = table->contentOffset().y;
        std::vector<Path> rows;
        // Starts at the row under the upper edge, but never below 0. With the top at 100 the rows
        // are 2, from 88 to 132, up to 12, which starts at 528, above the lower edge at 540.
        for (int64_t r = std::max<int64_t>(0, int64_t(std::floor(top / 44)));
             r < 1000 && 44 * r < top + 440; ++r) {
            if (44 * (r + 1) > top) rows.emplace_back(0, r);
        }
        return rows;
    };
    auto checkFrame = [&] {
        // A fatal assertion leaves only this lambda, so the loop that calls it has to look for the
        // failure itself.
        ASSERT_EQ(visibleRows(table.get()), expectedRows());
        size_t cellsInTable = 0;
        for (const Ref<UIView>& v : table->subviews())
            cellsInTable += v->isKindOfClass(UITableViewCell::objcClass());
        // Counts the cells really in the table; one left behind after its row went out of sight
        // would make the two numbers differ.
        ASSERT_EQ(cellsInTable, table->visibleCells().size());
        for (const Ref<UITableViewCell>& cell : table->visibleCells()) {
            Ref<NSIndexPath> path = table->indexPathForCell(cell.get());
            ASSERT_NE(path, nullptr);
            ASSERT_EQ(cell->frame(), table->rectForRowAtIndexPath(path.get()));
            ASSERT_EQ(cell->textLabel()->text(), "row 0." + std::to_string(path->row()));
        }
    };
    struct Case {
        const char* name;
        CGFloat startY;
    };
    // A flick of 300 points in 0.15 s coasts about a thousand points on.
    const Case cases[] = {
        {"coasting down the list", 0},
        {"coasting into the end and bouncing", maxY - 1100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the table at the start of the case, wherever the flick before it came to rest.
        scrollTo(table.get(), c.startY);
        Ref<UITouch> touch = drag({200, 400}, {200, 100}, 0.15);
        touchUp(touch, {200, 100});
        ASSERT_TRUE(table->isDecelerating());
        CGFloat furthest = 0;
        int steps = 0;
        // The limit of 600 frames ends the loop even if the table never stops; the check after the
        // loop then fails.
        for (; table->isDecelerating() && steps < 600; ++steps) {
            // One frame at a time, so that every position on the way is checked and not only the
            // resting place.
            advance(kFrame);
            furthest = std::max(furthest, table->contentOffset().y);
            checkFrame();
            if (HasFatalFailure()) return;
        }
        EXPECT_FALSE(table->isDecelerating());
        // 300 points are the finger's own distance. 700 is a cautious share of the coasting, and
        // in the second case it still ends short of the limit: 42460 + 1000 = 43460.
        EXPECT_GT(table->contentOffset().y, c.startY + 300 + 700) << "further than the finger";
        if (c.startY > 0) {
            // The bounce needs both: an offset beyond the end at some moment, and an exact return
            // to it.
            EXPECT_GT(furthest, maxY) << "past the end";
            EXPECT_EQ(table->contentOffset().y, maxY);
        }
    }
    // Never more cells than rows that show at once, each reuse prepared once.
    EXPECT_EQ(source->made, 11);
    int prepared = 0;
    for (const Ref<CountingCell>& cell : source->allCells)
        prepared += cell->prepared;
    EXPECT_EQ(prepared, source->cellsAsked - source->made);
}

TEST_F(TableFixture, ATapThatStopsAFlickSelectsNothing) {
    source->rows = {1000};
    Ref<SelectionDelegate> delegate = SelectionDelegate::alloc()->init();
    Ref<UITableView> table = makeTable(UITableViewStylePlain, {390, 440});
    table->setDelegate(delegate.get());
    table->layoutIfNeeded();
    Ref<UITouch> touch = drag({200, 400}, {200, 100}, 0.15);
    touchUp(touch, {200, 100});
    frames(0.2);
    // The content has to be moving still, or the next touch would be a plain tap.
    ASSERT_TRUE(table->isDecelerating());
    Ref<UITouch> catcher = touchDown({200, 200});
    // A touch that only catches moving content must not light up the row under it, even before the
    // lift.
    for (const Ref<UITableViewCell>& cell : table->visibleCells())
        EXPECT_FALSE(cell->isHighlighted());
    touchUp(catcher, {200, 200});
    EXPECT_FALSE(table->isDecelerating());
    EXPECT_TRUE(delegate->selected.empty());
    EXPECT_EQ(table->indexPathForSelectedRow(), nullptr);

    // The next tap, on content at rest, selects.
    tap({200, 200});
    EXPECT_EQ(delegate->selected.size(), 1u);
}
