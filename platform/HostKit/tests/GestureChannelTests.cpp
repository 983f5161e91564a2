// Gestures through the control channel: a sheet pulled down, the edge swipe of a navigation
// stack, haptics reported in order, animations finishing as the clock advances.
#include <HostKit/ControlChannel.h>
#include <HostKit/HostRunLoop.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIApplication.h>
#include <UIKit/UIButton.h>
#include <UIKit/UIImpactFeedbackGenerator.h>
#include <UIKit/UINavigationController.h>
#include <UIKit/UINotificationFeedbackGenerator.h>
#include <UIKit/UIPresentationController.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Gives a medium impact each time its button is tapped, as a settings pane's buttons do.
class HapticController : public UIViewController {
    OBJC_CLASS(HapticController, UIViewController)
    Ref<UIImpactFeedbackGenerator> generator;
    void buttonTapped(id) {
        if (!generator)
            generator =
                UIImpactFeedbackGenerator::alloc()->initWithStyle(UIImpactFeedbackStyleLight);
        generator->impactOccurred();
    }
};

} // namespace

void HapticController::objcMethods(Class cls) {
    objc::addMethod<&HapticController::buttonTapped>(cls, "buttonTapped:");
}
OBJC_IMPLEMENT_CLASS_(HapticController)

namespace {

class GestureChannelTest : public ::testing::Test {
protected:
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(UIScreen::mainScreen()->bounds());
    HostRunLoop loop{window};
    ControlChannel channel{loop};
    Ref<HapticController> root = HapticController::alloc();

    void SetUp() override {
        CAMediaTimeSetManual(true);
        root->init();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        UIFeedbackGenerator::clearRecordedFeedback();
    }
    void TearDown() override {
        loop.advance(30);
        CAMediaTimeSetManual(false);
    }
    json command(json c) { return channel.handle(c); }
    json swipe(CGPoint from, CGPoint to, double seconds) {
        return command({{"cmd", "swipe"},
                        {"from", {from.x, from.y}},
                        {"to", {to.x, to.y}},
                        {"seconds", seconds}});
    }
    Ref<UIViewController> presentSheet() {
        Ref<UIViewController> sheet = UIViewController::alloc()->init();
        root->presentViewController_animated_completion(sheet, true, {});
        command({{"cmd", "advance"}, {"seconds", 0.5}});
        EXPECT_FALSE(UIApplication::sharedApplication()->isAnimatingOrTransitioning());
        return sheet;
    }
};

TEST_F(GestureChannelTest, ASheetPulledDownFarEnoughIsDismissedAndAShortPullSnapsBack) {
    Ref<UIViewController> sheet = presentSheet();
    UIPresentationController* pc = sheet->presentationController();
    const CGRect rest = pc->presentedView()->frame();

    // A slow pull of a fifth of the height: back where it was.
    const double fifth = rest.size.height / 5;
    EXPECT_EQ(swipe({200, 300}, {200, 300 + fifth}, 1.0)["ok"], true);
    EXPECT_EQ(root->presentedViewController(), sheet.get());
    command({{"cmd", "advance"}, {"seconds", 0.5}});
    EXPECT_EQ(pc->presentedView()->frame(), rest);

    // Half the height, slowly: dismissed, with the appearance calls of a dismissal.
    const json answer = swipe({200, 300}, {200, 300 + rest.size.height / 2}, 1.0);
    EXPECT_EQ(answer["ok"], true);
    EXPECT_TRUE(sheet->isBeingDismissed());
    command({{"cmd", "advance"}, {"seconds", 0.5}});
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(sheet->isAppeared());
    EXPECT_EQ(window->subviews().size(), 1u);
}

TEST_F(GestureChannelTest, AFastShortFlickDismissesTheSheetToo) {
    Ref<UIViewController> sheet = presentSheet();
    // 80 points in 0.05 s: 1,600 points a second, far beyond a third of the height.
    swipe({200, 300}, {200, 380}, 0.05);
    command({{"cmd", "advance"}, {"seconds", 0.5}});
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(GestureChannelTest, HapticsAreReportedInOrderWithTheirTimes) {
    Ref<UIButton> button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setTitle_forState("Apply", UIControlStateNormal);
    button->setFrame(CGRectMake(100, 400, 120, 44));
    button->addTarget_action_forControlEvents(nullptr, SELECTOR("buttonTapped:"),
                                              UIControlEventTouchUpInside);
    root->view()->addSubview(button);

    EXPECT_EQ(command({{"cmd", "haptics"}}), (json{{"ok", true}, {"haptics", json::array()}}));
    command({{"cmd", "tap"}, {"x", 160}, {"y", 420}});
    command({{"cmd", "advance"}, {"seconds", 1}});
    UINotificationFeedbackGenerator::alloc()->init()->notificationOccurred(
        UINotificationFeedbackTypeSuccess);
    const json answer = command({{"cmd", "haptics"}});
    ASSERT_EQ(answer["haptics"].size(), 2u);
    const json& first = answer["haptics"][0];
    EXPECT_EQ(first["kind"], "impact");
    EXPECT_EQ(first["style"], "light");
    EXPECT_EQ(first["intensity"], 1.0);
    const json& second = answer["haptics"][1];
    EXPECT_EQ(second["kind"], "notification");
    EXPECT_EQ(second["style"], "success");
    EXPECT_NEAR(second["time"].get<double>() - first["time"].get<double>(), 1.0, 1e-9);
}

TEST_F(GestureChannelTest, ASwipeFromTheLeftEdgePopsTheNavigationStack) {
    Ref<UIViewController> first = UIViewController::alloc()->init();
    first->setTitle("Settings");
    Ref<UINavigationController> nav =
        UINavigationController::alloc()->initWithRootViewController(first);
    window->setRootViewController(nav);
    Ref<UIViewController> second = UIViewController::alloc()->init();
    nav->pushViewController_animated(second, true);
    command({{"cmd", "advance"}, {"seconds", 0.5}});

    // From the middle of the screen it is no edge swipe.
    swipe({150, 400}, {350, 400}, 0.5);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    swipe({5, 400}, {250, 400}, 0.5);
    command({{"cmd", "advance"}, {"seconds", 0.5}});
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->topViewController(), first.get());
}

} // namespace
