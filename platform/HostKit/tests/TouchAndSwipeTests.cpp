// Taps reach the hit view through the runtime; swipes drag and page the scroll view under them.
#include <HostKit/ControlChannel.h>
#include <HostKit/HostRunLoop.h>
#include <HostKit/SwipeGesture.h>
#include <HostKit/TouchDelivery.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIScrollView.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>
#include <substrate/substrate.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Notes down each touch it is given, for the tests to compare after the tap.
class TapRecorderView : public UIView {
    OBJC_CLASS(TapRecorderView, UIView)

public:
    // The phase, place and count are copied during the call, because one UITouch serves both began
    // and ended and would later show only its last state. The pointer is kept to compare identity.
    struct Seen {
        UITouchPhase phase;
        CGPoint location;
        int64_t tapCount;
        UITouch* touch;
        bool eventHoldsTouch;
    };
    std::vector<Seen> seen;

    void touchesBegan_withEvent(const UITouchSet& touches, UIEvent* event) override {
        record(touches, event);
    }
    void touchesEnded_withEvent(const UITouchSet& touches, UIEvent* event) override {
        record(touches, event);
    }

private:
    void record(const UITouchSet& touches, UIEvent* event) {
        // A failure here leaves record() only, not the test; the missing entry then shows in the
        // size of `seen`.
        ASSERT_EQ(touches.size(), 1u);
        UITouch* t = touches[0];
        const bool held = event && event->allTouches().size() == 1 && event->allTouches()[0] == t;
        seen.push_back({t->phase(), t->locationInView(this), t->tapCount(), t, held});
    }
};

// Counts what reaches TapRecorderView through the runtime, then runs the original.
int hookedTouchCalls = 0;
// The implementations that were there before the hooks, filled in by MSHookMessageEx. The hooks
// call through them, and without that TapRecorderView would record nothing.
IMP previousBegan = nullptr;
IMP previousEnded = nullptr;
void beganHook(id self, SEL cmd, const UITouchSet& touches, UIEvent* event) {
    ++hookedTouchCalls;
    objc::callIMP<void>(previousBegan, self, cmd, touches, event);
}
void endedHook(id self, SEL cmd, const UITouchSet& touches, UIEvent* event) {
    ++hookedTouchCalls;
    objc::callIMP<void>(previousEnded, self, cmd, touches, event);
}
// The static makes the hooks go in once per process, however often a test calls this. Hooking
// again would store beganHook itself as previousBegan, and it would then call itself without end.
void installTouchHooksOnce() {
    static const bool installed = [] {
        MSHookMessageEx(TapRecorderView::objcClass(), SELECTOR("touchesBegan:withEvent:"),
                        reinterpret_cast<IMP>(&beganHook), &previousBegan);
        MSHookMessageEx(TapRecorderView::objcClass(), SELECTOR("touchesEnded:withEvent:"),
                        reinterpret_cast<IMP>(&endedHook), &previousEnded);
        return true;
    }();
    ASSERT_TRUE(installed && previousBegan && previousEnded);
}

TEST(TouchDelivery, ATapReachesTheHitViewThroughTheRuntime) {
    installTouchHooksOnce();
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 200, 200));
    Ref<TapRecorderView> target = TapRecorderView::alloc();
    target->initWithFrame(CGRectMake(50, 50, 100, 100));
    window->addSubview(target);
    window->makeKeyAndVisible();
    HostRunLoop loop(window);
    ControlChannel channel(loop);

    // The counter is global and never reset, so the test looks at the difference.
    const int hooksBefore = hookedTouchCalls;
    EXPECT_EQ(channel.handleLine(R"({"cmd":"tap","x":60,"y":70})"),
              (json{{"ok", true}, {"view", "TapRecorderView"}}));
    EXPECT_EQ(hookedTouchCalls - hooksBefore, 2) << "began and ended went through objc_msgSend";
    ASSERT_EQ(target->seen.size(), 2u);
    EXPECT_EQ(target->seen[0].phase, UITouchPhaseBegan);
    EXPECT_EQ(target->seen[1].phase, UITouchPhaseEnded);
    EXPECT_EQ(target->seen[0].touch, target->seen[1].touch) << "one finger, one touch";
    for (const TapRecorderView::Seen& s : target->seen) {
        // The window point (60, 70) less the view's origin (50, 50).
        EXPECT_EQ(s.location, CGPointMake(10, 20));
        EXPECT_EQ(s.tapCount, 1);
        EXPECT_TRUE(s.eventHoldsTouch);
    }
}

TEST(TouchDelivery, NothingIsSentWhereNothingTakesTouches) {
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 200, 200));
    // Covers the whole window, so a hit test that ignored `hidden` would find this view and not
    // the window.
    Ref<TapRecorderView> hidden = TapRecorderView::alloc();
    hidden->initWithFrame(window->bounds());
    hidden->setHidden(true);
    window->addSubview(hidden);
    window->makeKeyAndVisible();
    HostRunLoop loop(window);
    ControlChannel channel(loop);

    // x 500 lies outside the 200-point window. A tap that hits nothing is still answered with ok,
    // and its view is null.
    EXPECT_EQ(channel.handleLine(R"({"cmd":"tap","x":500,"y":10})"),
              (json{{"ok", true}, {"view", nullptr}}));
    EXPECT_EQ(channel.handleLine(R"({"cmd":"tap","x":10,"y":10})")["view"], "UIWindow");
    EXPECT_TRUE(hidden->seen.empty());
    EXPECT_FALSE(TouchDelivery::tap(nullptr, CGPointMake(1, 1)));
}

constexpr double kWidth = 390;
constexpr double kHeight = 844;

class SwipeTest : public ::testing::Test {
protected:
    // In order of need: scroll takes its size from window, loop is built on window and channel on
    // loop.
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, kWidth, kHeight));
    Ref<UIScrollView> scroll = UIScrollView::alloc()->initWithFrame(window->bounds());
    HostRunLoop loop{window};
    ControlChannel channel{loop};

    void SetUp() override {
        // With the manual clock, time moves when the run loop moves it, so durations and offsets
        // can be checked to fractions of a frame. TearDown gives the clock back, also after a
        // fatal failure in a test body.
        CAMediaTimeSetManual(true);
        window->makeKeyAndVisible();
        // Three pages wide and exactly one high: the offset can go from 0 to 780 across and has no
        // room to move down.
        scroll->setContentSize(CGSizeMake(3 * kWidth, kHeight));
        scroll->setPagingEnabled(true);
        window->addSubview(scroll);
        // Pages hold views, so the hit view is a descendant of the scroll view.
        for (int i = 0; i < 3; ++i)
            scroll->addSubview(
                UIView::alloc()->initWithFrame(CGRectMake(i * kWidth, 0, kWidth, kHeight)));
    }
    void TearDown() override { CAMediaTimeSetManual(false); }

    json swipe(CGPoint from, CGPoint to, double seconds) {
        return channel.handle({{"cmd", "swipe"},
                               {"from", {from.x, from.y}},
                               {"to", {to.x, to.y}},
                               {"seconds", seconds}});
    }
};

// startX and endX are content offsets, while from and to are places of the finger. A finger moving
// left makes the offset grow.
struct SwipeCase {
    const char* name;
    double startX;
    CGPoint from;
    CGPoint to;
    double endX;
};

TEST_F(SwipeTest, ADragPagesToTheNearestPageWithinTheContent) {
    // Half a page is 195 points: a drag of 200 goes on to 390, one of 50 returns to 0. Back from
    // the last page, 780 - 250 = 530 lies nearer to 390 than to 780.
    const std::vector<SwipeCase> cases = {
        {"more than half a page left goes forward", 0, {300, 400}, {100, 400}, kWidth},
        {"less than half a page springs back", 0, {300, 400}, {250, 400}, 0},
        {"rightwards on the first page stays", 0, {100, 400}, {300, 400}, 0},
        {"past the last page stays on it", 2 * kWidth, {380, 400}, {0, 400}, 2 * kWidth},
        {"back from the last page", 2 * kWidth, {100, 400}, {350, 400}, kWidth},
        {"vertical drag on a page moves nothing", kWidth, {200, 100}, {200, 700}, kWidth},
    };
    for (const SwipeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case ends on some page, so the start has to be set anew.
        scroll->setContentOffset(CGPointMake(c.startX, 0));
        const json answer = swipe(c.from, c.to, 0.25);
        EXPECT_EQ(answer, (json{{"ok", true}, {"contentOffset", {c.endX, 0.0}}}));
        EXPECT_EQ(scroll->contentOffset(), CGPointMake(c.endX, 0));
    }
}

TEST_F(SwipeTest, TheContentFollowsTheFingerOverTheSwipesDuration) {
    // The timers below are due 1 ms before 0.1, 0.25 and 0.4 seconds, which are frames 6, 15 and
    // 24 at 60 a second. The margin keeps rounding from pushing a timer into the next frame.
    std::vector<double> offsets;
    // Timers fire after each frame's move, so they see the drag in progress.
    for (double t : {0.1, 0.25, 0.4})
        loop.scheduleTimer(t - 0.001, [&] { offsets.push_back(scroll->contentOffset().x); });
    const double start = CACurrentMediaTime();
    swipe({300, 400}, {100, 400}, 0.5);
    // The drag's half second, then the settle to the page.
    EXPECT_NEAR(CACurrentMediaTime() - start, 0.5 + UIScrollView::kSettleDuration, 1.5 / 60);
    ASSERT_EQ(offsets.size(), 3u);
    // 200 points in half a second is 400 points per second, so after 0.1 seconds the content has
    // moved 40.
    EXPECT_NEAR(offsets[0], 40, 1e-9);
    EXPECT_NEAR(offsets[1], 100, 1e-9);
    EXPECT_NEAR(offsets[2], 160, 1e-9);
    EXPECT_EQ(scroll->contentOffset().x, kWidth);
}

TEST_F(SwipeTest, WithoutPagingTheContentCoastsOnFromWhereTheFingerLeftIt) {
    scroll->setPagingEnabled(false);
    // Let go at 170 points at 850 points per second: coasting adds 850 / (1000 ln(1 / 0.998)).
    const double start = CACurrentMediaTime();
    const json answer = swipe({300, 400}, {130, 400}, 0.2);
    // The coast adds about 424.6 and ends near 594.6. That is inside the range up to 780, so no
    // edge stops it, and it is no page boundary either.
    EXPECT_NEAR(answer["contentOffset"][0].get<double>(), 170 + 850 / (1000 * std::log(1 / 0.998)),
                1e-6);
    EXPECT_EQ(answer["contentOffset"][1], 0.0);
    EXPECT_FALSE(scroll->isDecelerating()) << "the answer waited for the coast to end";
    // The drag took 0.2 seconds of this; the rest is the coast, run on the manual clock.
    EXPECT_GT(CACurrentMediaTime() - start, 3);
}

TEST_F(SwipeTest, AHeldTouchDragsPhaseByPhaseAndWaitIdleLetsTheSettleFinish) {
    auto touch = [&](const char* phase, double x) {
        return channel.handle({{"cmd", "touch"}, {"phase", phase}, {"x", x}, {"y", 400}});
    };
    EXPECT_EQ(touch("down", 300), (json{{"ok", true}, {"view", "UIView"}}));
    channel.handle({{"cmd", "advance"}, {"seconds", 0.1}});
    EXPECT_EQ(touch("move", 250)["ok"], true);
    channel.handle({{"cmd", "advance"}, {"seconds", 0.5}});
    EXPECT_EQ(touch("move", 100)["ok"], true);
    // Held: the content stays at the finger whatever the clock does.
    channel.handle({{"cmd", "advance"}, {"seconds", 1}});
    // The finger went from 300 to 100. The offset 200 is no page boundary, so this also shows that
    // paging waits for the finger to lift.
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(200, 0));
    // The refused "down" leaves the first finger as it was: the "up" further on still lifts it
    // from the same view.
    EXPECT_EQ(touch("down", 10)["error"], "a finger is already down; lift it with \"up\"");

    // The finger rests before it lifts, so the page is chosen by position: 200 is just past the
    // 195 that make half a page.
    channel.handle({{"cmd", "advance"}, {"seconds", 0.2}});
    EXPECT_EQ(touch("up", 100), (json{{"ok", true}, {"view", "UIView"}}));
    ASSERT_TRUE(scroll->isDecelerating()) << "lifted slowly past half a page: on to page 2";
    // Read after the lift and before wait-idle, so the difference below is the settle alone.
    const double lifted = CACurrentMediaTime();
    const json idle = channel.handle({{"cmd", "wait-idle"}});
    EXPECT_EQ(idle["ok"], true);
    EXPECT_EQ(idle["idle"], true);
    EXPECT_NEAR(idle["time"].get<double>() - lifted, UIScrollView::kSettleDuration, 1.5 / 60);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(kWidth, 0));
    // Nothing running: no time passes.
    EXPECT_EQ(channel.handle({{"cmd", "wait-idle"}})["time"], idle["time"]);

    // The finger was lifted above, so both a move and another up are refused. The last request has
    // no "y" and must fail as well.
    EXPECT_EQ(touch("move", 10)["error"], "no finger is down; start with \"down\"");
    EXPECT_EQ(touch("up", 10)["error"], "no finger is down; start with \"down\"");
    EXPECT_EQ(touch("hover", 10)["error"], "\"phase\" must be \"down\", \"move\" or \"up\"");
    EXPECT_EQ(channel.handle({{"cmd", "touch"}, {"phase", "down"}, {"x", 1}})["ok"], false);
}

TEST_F(SwipeTest, WaitIdleGivesUpAfterTenSecondsOfTheClock) {
    // This animation fits within the wait and the 30-second one below does not. So the offset has
    // arrived at the page although wait-idle reports that it gave up.
    scroll->setContentOffset_animated(CGPointMake(kWidth, 0), true);
    // Animations that outlast the limit: a long one on a view.
    Ref<UIView> slow = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 10, 10));
    window->addSubview(slow);
    UIView::animateWithDuration_animations(30, [&] { slow->setAlpha(0); });
    const double start = CACurrentMediaTime();
    const json idle = channel.handle({{"cmd", "wait-idle"}});
    EXPECT_EQ(idle["idle"], false);
    EXPECT_NEAR(idle["time"].get<double>() - start, ControlChannel::kMaxIdleWaitSeconds, 1e-6);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(kWidth, 0));
    // Carries the clock past the end of the 30-second animation, so it is not left running when
    // the test ends.
    channel.handle({{"cmd", "advance"}, {"seconds", 30}});
}

TEST_F(SwipeTest, ASwipeWhereNoScrollViewScrollsIsAPlainDragOfTheViewHit) {
    // With no scroll view to move, the swipe's answer names the view hit and has no
    // "contentOffset".
    scroll->setScrollEnabled(false);
    // The finger lands on the scroll view's content.
    EXPECT_EQ(swipe({300, 400}, {100, 400}, 0.1), (json{{"ok", true}, {"view", "UIView"}}));
    EXPECT_EQ(scroll->contentOffset(), CGPointZero);
}

} // namespace

// TapRecorderView lists no selectors of its own, unlike a class with objcMethods: its touch
// methods override UIView's, and the hooks find them under UIView's selectors.
OBJC_IMPLEMENT(TapRecorderView)
