// The Settings app on a tablet's regular-width screen (1024 x 1366 points, set before anything
// asks for the main screen): the split view's columns, screens shown in the right column, and
// page sheets as centred cards, driven through the control channel.
#include <testing/TemporaryDeviceRoot.h>

#include <HostKit/ControlChannel.h>
#include <HostKit/HostRunLoop.h>
#include <Preferences/PreferencesHost.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIImagePickerController.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UISplitViewController.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>

namespace {

// The tablet's screen, before the first use of the main screen reads it.
const bool kTabletScreen = [] {
    setenv("LUM_SCREEN", "1024x1366@2", 1);
    return true;
}();

CGRect onScreen(UIView* view) {
    return view->superview()->convertRect_toView(view->frame(), nullptr);
}

class PreferencesTabletTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kTabletScreen);
        ASSERT_EQ(UIScreen::mainScreen()->bounds().size, CGSizeMake(1024, 1366));
        CAMediaTimeSetManual(true);
        host.launch();
        channel.emplace(loop);
        host.registerCommands(*channel);
        host.window()->layoutIfNeeded();
    }
    void TearDown() override { CAMediaTimeSetManual(false); }
    nlohmann::json send(const nlohmann::json& command) {
        nlohmann::json answer = channel->handleLine(command.dump());
        EXPECT_TRUE(answer.value("ok", false)) << command.dump() << " " << answer.dump();
        return answer;
    }

    testsupport::TemporaryDeviceRoot root;
    PreferencesHost host{PreferenceLoaderEntry::kDirectory};
    HostRunLoop loop{host.window()};
    std::optional<ControlChannel> channel;
};

TEST_F(PreferencesTabletTest, SettingsIsASplitViewWithTheListOnTheLeft) {
    UISplitViewController* split = host.splitViewController();
    ASSERT_TRUE(split);
    EXPECT_EQ(host.window()->rootViewController(), split);
    const CGFloat hairline = 1 / UIScreen::mainScreen()->scale();
    UIView* list = host.navigationController()->view();
    EXPECT_EQ(onScreen(list), CGRectMake(0, 0, 320, 1366));
    EXPECT_TRUE(host.rootController()->view()->isDescendantOfView(list));
    UIView* detail = host.activeNavigationController()->view();
    EXPECT_EQ(onScreen(detail), CGRectMake(320 + hairline, 0, 1024 - 320 - hairline, 1366));
    EXPECT_EQ(host.topViewController()->title(), "General") << "opened on the first row";
    EXPECT_TRUE(host.rootController()->isAppeared());
    EXPECT_TRUE(host.topViewController()->isAppeared());

    // A row puts its screen in the right column, in a stack of its own; the list stays.
    send({{"cmd", "tap"}, {"text", "Wallpaper"}});
    send({{"cmd", "wait-idle"}});
    EXPECT_EQ(host.topViewController()->title(), "Wallpaper");
    EXPECT_EQ(host.viewControllers().size(), 1u);
    EXPECT_EQ(onScreen(host.topViewController()->view()).origin.x, 320 + hairline);
    EXPECT_EQ(onScreen(host.topViewController()->view()).size.width, 1024 - 320 - hairline);
    EXPECT_TRUE(host.rootController()->view()->window());
    EXPECT_EQ(host.navigationController()->viewControllers().size(), 1u);
    EXPECT_EQ(channel->handleLine(R"({"cmd":"back"})").value("error", std::string()),
              "the Settings list is the first screen");
    // The list's search works beside the chosen screen.
    EXPECT_EQ(send({{"cmd", "search"}, {"text", "gen"}})["rows"],
              nlohmann::json::array({"General"}));
}

// A page sheet on the tablet is a card of 540 x 620 points in the middle of the screen, and the
// picker over it a card too, pushing the first back.
TEST_F(PreferencesTabletTest, PageSheetsAreCentredCards) {
    UIViewController* screen = host.topViewController();
    Ref<UIViewController> sheet = UIViewController::alloc()->init();
    screen->presentViewController_animated_completion(sheet, true, {});
    send({{"cmd", "wait-idle"}});
    UIPresentationController* first = sheet->presentationController();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isCentredCard());
    const CGRect card{{(1024 - 540) / 2.0, (1366 - 620) / 2.0}, {540, 620}};
    EXPECT_EQ(onScreen(first->presentedView()), card);
    EXPECT_EQ(sheet->view()->frame(), CGRectMake(0, 0, 540, 620));
    EXPECT_EQ(first->presentedView()->layer()->maskedCorners(), kCALayerAllCorners);
    EXPECT_EQ(first->pushedBackView(), nullptr) << "the split view is not pushed back";
    EXPECT_EQ(host.window()->statusBarStyle(), UIStatusBarStyleDefault);

    Ref<UIImagePickerController> picker = UIImagePickerController::alloc()->init();
    sheet->presentViewController_animated_completion(picker, true, {});
    send({{"cmd", "wait-idle"}});
    UIPresentationController* second = picker->presentationController();
    ASSERT_TRUE(second);
    EXPECT_EQ(onScreen(second->presentedView()), card);
    EXPECT_EQ(picker->gridView()->frame().size.width, 540);
    EXPECT_EQ(second->pushedBackView(), first->presentedView());
    const CGRect back = onScreen(first->presentedView());
    EXPECT_LT(back.size.width, card.size.width);
    EXPECT_LT(back.origin.y, card.origin.y) << "its top shows above the picker";

    // A swipe down on the picker's card dismisses it; the first card comes forward.
    send({{"cmd", "swipe"}, {"from", {512, 410}}, {"to", {512, 1000}}, {"seconds", 0.2}});
    send({{"cmd", "wait-idle"}});
    EXPECT_FALSE(sheet->presentedViewController());
    EXPECT_EQ(onScreen(first->presentedView()), card);
}

} // namespace
