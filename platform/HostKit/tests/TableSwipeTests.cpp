// A screen with a table, driven through the control channel: a swipe scrolls it and the dump
// holds the cells of the visible rows only.
#include <HostKit/ControlChannel.h>
#include <HostKit/HostRunLoop.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UITableView.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <set>
#include <string>

namespace {

using nlohmann::json;

// Data source for a table of one hundred rows. The table calls it by selector, so a method here
// counts only once objcMethods below has registered it.
class HundredRows : public NSObject {
    OBJC_CLASS(HundredRows, NSObject)

public:
    int64_t tableView_numberOfRowsInSection(UITableView*, int64_t) { return 100; }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* table, NSIndexPath* path) {
        Ref<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = UITableViewCell::alloc()->initWithStyle_reuseIdentifier(
                UITableViewCellStyleDefault, std::string("row"));
        }
        // Set for reused cells as well as new ones: a cell from the queue still shows the text of
        // the row it had before.
        cell->textLabel()->setText("Row " + std::to_string(path->row()));
        return cell;
    }
};

} // namespace

OBJC_IMPLEMENT_WITH_METHODS(HundredRows)
void HundredRows::objcMethods(Class cls) {
    objc::addMethod<&HundredRows::tableView_numberOfRowsInSection>(
        cls, "tableView:numberOfRowsInSection:");
    objc::addMethod<&HundredRows::tableView_cellForRowAtIndexPath>(
        cls, "tableView:cellForRowAtIndexPath:");
}

namespace {

// The texts of the cells' labels in a dump, top to bottom.
void collectRowTexts(const json& node, bool inCell, std::vector<std::string>& texts) {
    // Passed on to the subviews only, so a text counts when it lies inside a cell and not when it
    // is the cell's own. `node` is const, and operator[] then adds no missing key: each node must
    // have "class", "text" and "subviews".
    const bool cell = node["class"] == "UITableViewCell";
    if (inCell && node["text"].is_string()) texts.push_back(node["text"]);
    for (const json& sub : node["subviews"])
        collectRowTexts(sub, inCell || cell, texts);
}

// Depth first, the node itself included; null when there is no table. The pointer leads into the
// caller's json, which must outlive it.
const json* findTable(const json& node) {
    if (node["class"] == "UITableView") return &node;
    for (const json& sub : node["subviews"]) {
        if (const json* found = findTable(sub)) return found;
    }
    return nullptr;
}

TEST(TableThroughTheControlChannel, ASwipeScrollsAndTheDumpHoldsOnlyTheVisibleCells) {
    CAMediaTimeSetManual(true);
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame({{0, 0}, {390, 844}});
    HostRunLoop loop{window};
    ControlChannel channel{loop};
    window->makeKeyAndVisible();
    Ref<HundredRows> source = HundredRows::alloc()->init();
    Ref<UITableView> table =
        UITableView::alloc()->initWithFrame_style({{0, 0}, {390, 440}}, UITableViewStylePlain);
    table->setDataSource(source.get());
    window->addSubview(table.get());
    window->layoutIfNeeded();

    // Let go 352 points down at 352 / 0.3 points per second: it coasts on to rest.
    const json swiped = channel.handle(
        {{"cmd", "swipe"}, {"from", {200, 400}}, {"to", {200, 48}}, {"seconds", 0.3}});
    ASSERT_EQ(swiped["ok"], true) << swiped.dump();
    const double y = swiped["contentOffset"][1].get<double>();
    // 352 / 0.3 is about 1173.3 points per second and the divisor about 2.002, so the coast adds
    // some 586.1 and y ends near 938.1. That is well short of the largest offset, 4400 - 440 =
    // 3960, so the end of the content does not cut the coast short.
    EXPECT_NEAR(y, 352 + 352 / 0.3 / (1000 * std::log(1 / 0.998)), 1e-6);

    const json dump = channel.handle({{"cmd", "dump"}});
    ASSERT_EQ(dump["ok"], true) << dump.dump();
    const json* tableNode = findTable(dump["tree"]);
    ASSERT_NE(tableNode, nullptr) << dump.dump();
    EXPECT_EQ((*tableNode)["scroll"]["contentOffset"], json({0.0, y}));
    std::vector<std::string> texts;
    collectRowTexts(*tableNode, false, texts);
    // The 44-point rows that reach into the 440 points shown, and no others.
    const int first = static_cast<int>(y / 44);
    // With y near 938.1, first is 21 (938.1 / 44 = 21.3) and last is 32 - 1 = 31 (1378.1 / 44 =
    // 31.3, rounded up). The ceil minus one leaves out a row that would only touch the bottom
    // edge.
    const int last = static_cast<int>(std::ceil((y + 440) / 44)) - 1;
    std::vector<std::string> expected;
    for (int r = first; r <= last; ++r)
        expected.push_back("Row " + std::to_string(r));
    EXPECT_EQ(texts, expected);
    size_t cells = 0;
    // Counts direct subviews of the table, each comparison adding 0 or 1. A cell kept in the tree
    // without a visible row would show up here.
    for (const json& sub : (*tableNode)["subviews"])
        cells += sub["class"] == "UITableViewCell";
    EXPECT_EQ(cells, expected.size());
    EXPECT_EQ(cells, 11u) << "a row cut at the top and one at the bottom";
    EXPECT_EQ((*tableNode)["scroll"]["contentSize"], json({390.0, 4400.0}));
    CAMediaTimeSetManual(false);
}

} // namespace
