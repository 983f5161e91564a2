// The wheel through the control channel: it moves the scroll view under the pointer along its
// axis, turns pages one at a time, and tells a real-time client when the screen settles.
#include <HostKit/ControlChannel.h>
#include <HostKit/HostRunLoop.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIScrollView.h>
#include <UIKit/UIWindow.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <vector>

namespace {

using nlohmann::json;

// The window is 390 x 844 and the list's content 2000 high. The list shows 422 of it, half the
// window.
constexpr double kWidth = 390;
constexpr double kHeight = 844;
constexpr double kListHeight = 2000;

// Three sideways pages; the second holds a list that scrolls up and down, over its upper half.
class WheelTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, and that order matters: pages takes its
    // size from window, loop is given window, and channel is given loop.
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, kWidth, kHeight));
    Ref<UIScrollView> pages = UIScrollView::alloc()->initWithFrame(window->bounds());
    Ref<UIScrollView> list =
        UIScrollView::alloc()->initWithFrame(CGRectMake(kWidth, 0, kWidth, kHeight / 2));
    HostRunLoop loop{window};
    ControlChannel channel{loop};

    void SetUp() override {
        // Time stands still unless a command moves it, so page turns progress by known amounts.
        // TearDown restores the real clock even when a test fails.
        CAMediaTimeSetManual(true);
        window->makeKeyAndVisible();
        // 1170 points of content, with page offsets at 0, 390 and 780.
        pages->setContentSize(CGSizeMake(3 * kWidth, kHeight));
        pages->setPagingEnabled(true);
        window->addSubview(pages);
        for (int i = 0; i < 3; ++i)
            pages->addSubview(
                UIView::alloc()->initWithFrame(CGRectMake(i * kWidth, 0, kWidth, kHeight)));
        list->setContentSize(CGSizeMake(kWidth, kListHeight));
        list->addSubview(UIView::alloc()->initWithFrame(CGRectMake(0, 0, kWidth, kListHeight)));
        // Added last, so it lies in front of the second page. A pointer in the upper 422 points
        // meets the list, and one below that meets the page.
        pages->addSubview(list);
    }
    void TearDown() override { CAMediaTimeSetManual(false); }

    // x and y are in window coordinates. The deltas are in points, positive ones moving towards
    // the end of the content.
    json wheel(double x, double y, double dx, double dy) {
        return channel.handle({{"cmd", "scroll"}, {"x", x}, {"y", y}, {"dx", dx}, {"dy", dy}});
    }
};

// Each case places both scroll views, sends one wheel command and compares both offsets, so a
// movement of the wrong view is caught as well.
TEST_F(WheelTest, TheWheelMovesTheScrollViewUnderThePointerAlongItsAxis) {
    struct Case {
        const char* name;
        double pagesX, listY; // before
        CGPoint at;
        double dx, dy;
        const char* moved; // the answer's view, or nullptr
        double pagesXAfter, listYAfter;
    };
    // The largest offset the list can have: 2000 - 422 = 1578. The end case starts at 1568 and
    // asks for 500 more.
    const double bottom = kListHeight - kHeight / 2;
    const std::vector<Case> cases = {
        {"down over the list scrolls it",
         kWidth,
         0,
         {100, 100},
         0,
         120,
         "UIScrollView",
         kWidth,
         120},
        {"up over the list scrolls it back",
         kWidth,
         300,
         {100, 100},
         0,
         -120,
         "UIScrollView",
         kWidth,
         180},
        {"the list stops at its end, no rubber band",
         kWidth,
         bottom - 10,
         {100, 100},
         0,
         500,
         "UIScrollView",
         kWidth,
         bottom},
        {"the list stops at its top", kWidth, 30, {100, 100}, 0, -500, "UIScrollView", kWidth, 0},
        {"sideways over the list turns the page",
         kWidth,
         0,
         {100, 100},
         40,
         0,
         "UIScrollView",
         2 * kWidth,
         0},
        {"down below the list turns to the next page",
         kWidth,
         0,
         {100, 700},
         0,
         3,
         "UIScrollView",
         2 * kWidth,
         0},
        {"up below the list turns back a page", kWidth, 0, {100, 700}, 0, -3, "UIScrollView", 0, 0},
        {"no page before the first", 0, 0, {100, 700}, 0, -100, "UIScrollView", 0, 0},
        {"no page after the last",
         2 * kWidth,
         0,
         {100, 700},
         0,
         100,
         "UIScrollView",
         2 * kWidth,
         0},
        {"a wheel of nothing moves nothing", kWidth, 50, {100, 100}, 0, 0, nullptr, kWidth, 50},
        {"off the window nothing scrolls", kWidth, 50, {100, 900}, 0, 100, nullptr, kWidth, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both offsets are set afresh for each case, so no case depends on where the previous one
        // ended.
        pages->setContentOffset(CGPointMake(c.pagesX, 0));
        list->setContentOffset(CGPointMake(0, c.listY));
        // With the second page showing, window point (100, 100) is content point (490, 100),
        // inside the list, and (100, 700) lies below it. Over a paging view the size of the delta
        // does not set the distance: 3 turns a full 390.
        const json answer = wheel(c.at.x, c.at.y, c.dx, c.dy);
        EXPECT_EQ(answer["ok"], true) << answer;
        // A scroll view already at its limit is still named in the answer. The view is null only
        // when the wheel had no movement or no scroll view under it.
        EXPECT_EQ(answer["view"], c.moved ? json(c.moved) : json(nullptr));
        // A page turn is animated, so the offsets are compared only after it has come to rest.
        channel.handle({{"cmd", "wait-idle"}});
        EXPECT_EQ(pages->contentOffset(), CGPointMake(c.pagesXAfter, 0));
        EXPECT_EQ(list->contentOffset(), CGPointMake(0, c.listYAfter));
    }
}

// Five turns 0.02 s apart fall within one page turn and must end at 390. Were each counted by
// itself, the pages would run on to the last one at 780.
TEST_F(WheelTest, ABurstOfTurnsMovesOnePageAndAdvanceSaysWhenItHasSettled) {
    pages->setContentOffset(CGPointZero);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(wheel(100, 700, 0, 4)["ok"], true);
        const json step = channel.handle({{"cmd", "advance"}, {"seconds", 0.02}});
        EXPECT_EQ(step["animating"], true) << "turn " << i;
    }
    // A full settle duration after the last step is enough for the animation to end, whichever
    // turn it is measured from.
    const json settled =
        channel.handle({{"cmd", "advance"}, {"seconds", UIScrollView::kSettleDuration}});
    EXPECT_EQ(settled["animating"], false);
    EXPECT_EQ(pages->contentOffset(), CGPointMake(kWidth, 0));
    // Advancing by zero asks for the state without moving time, and a settled screen must stay
    // settled.
    EXPECT_EQ(channel.handle({{"cmd", "advance"}, {"seconds", 0}})["animating"], false);
}

// The three commands fail in different ways: an argument missing, one of the wrong type, and one
// out of range. The starting offset of 40 is not zero, so either a scroll or a reset would show at
// the end.
TEST_F(WheelTest, BadArgumentsAreRefusedAndChangeNothing) {
    list->setContentOffset(CGPointMake(0, 40));
    const std::vector<std::pair<json, const char*>> cases = {
        {{{"cmd", "scroll"}, {"x", 10}, {"y", 10}, {"dx", 0}}, "missing \"dy\""},
        {{{"cmd", "scroll"}, {"x", "10"}, {"y", 10}, {"dx", 0}, {"dy", 1}},
         "\"x\" must be a number"},
        {{{"cmd", "scroll"}, {"x", 10}, {"y", 10}, {"dx", 0}, {"dy", 1e9}},
         "\"dy\" must be between -10000 and 10000"},
    };
    for (const auto& [command, error] : cases) {
        SCOPED_TRACE(command.dump());
        // Compares the whole answer, so a refusal carries these two fields and nothing else.
        EXPECT_EQ(channel.handle(command), (json{{"ok", false}, {"error", error}}));
    }
    EXPECT_EQ(list->contentOffset(), CGPointMake(0, 40));
}

} // namespace
