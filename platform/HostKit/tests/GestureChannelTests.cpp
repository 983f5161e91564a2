// Gestures through the control channel: a sheet pulled down, the edge swipe of a navigation
// stack, haptics reported in order, animations finishing as the clock advances.
#include <HostKit/ControlChannel.h>
#include <HostKit/HostRunLoop.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIAction.h>
#include <UIKit/UIApplication.h>
#include <UIKit/UIButton.h>
#include <UIKit/UIContextMenuConfiguration.h>
#include <UIKit/UIContextMenuInteraction.h>
#include <UIKit/UIImpactFeedbackGenerator.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIMenu.h>
#include <UIKit/UINavigationController.h>
#include <UIKit/UINotificationFeedbackGenerator.h>
#include <UIKit/UIPresentationController.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>
#include <testing/TwoPageNavigation.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Gives a medium impact each time its button is tapped, as a settings pane's buttons do.
class HapticController : public UIViewController {
    OBJC_CLASS(HapticController, UIViewController)
    Ref<UIImpactFeedbackGenerator> generator;
    // The generator is made on the first tap and kept for later ones. Its style is light, which is
    // what the haptics test expects to read back.
    void buttonTapped(id) {
        if (!generator)
            generator =
                UIImpactFeedbackGenerator::alloc()->initWithStyle(UIImpactFeedbackStyleLight);
        generator->impactOccurred();
    }
};

// Gives a menu of two actions for any press, and logs the one chosen.
class MenuGiver : public NSObject {
    OBJC_CLASS(MenuGiver, NSObject)
    std::vector<std::string> chosen;
    Ref<UIContextMenuConfiguration>
    contextMenuInteraction_configurationForMenuAtLocation(UIContextMenuInteraction*, CGPoint) {
        // Holds a bare `this` and is copied into the handlers of both actions, so the MenuGiver
        // must outlive any menu it gave.
        auto log = [this](UIAction* action) { chosen.push_back(action->title()); };
        // There is no identifier and no preview; the one part supplied is the function that builds
        // the menu.
        return UIContextMenuConfiguration::
            configurationWithIdentifier_previewProvider_actionProvider(
                std::nullopt, {}, [log](const std::vector<Ref<UIMenuElement>>&) {
                    return UIMenu::menuWithTitle_children(
                        "", {UIAction::actionWithTitle_image_identifier_handler("Edit", nullptr,
                                                                                std::nullopt, log),
                             UIAction::actionWithTitle_image_identifier_handler(
                                 "Delete", nullptr, std::nullopt, log)});
                });
    }
};

} // namespace

// Ties the selector to the C++ method. The haptics test's button sends "buttonTapped:" by name, so
// the string here and the one given to the button must match.
void HapticController::objcMethods(Class cls) {
    objc::addMethod<&HapticController::buttonTapped>(cls, "buttonTapped:");
}
OBJC_IMPLEMENT_CLASS_(HapticController)
void MenuGiver::objcMethods(Class cls) {
    // The interaction asks its delegate by this selector; a misspelt one would compile and yield
    // no menu.
    objc::addMethod<&MenuGiver::contextMenuInteraction_configurationForMenuAtLocation>(
        cls, "contextMenuInteraction:configurationForMenuAtLocation:");
}
OBJC_IMPLEMENT_CLASS_(MenuGiver)

namespace {

// The loop is built on the window and the channel on the loop, in that order of declaration.
// `root` is just allocated here; SetUp() initialises it once the clock is manual.
class GestureChannelTest : public ::testing::Test {
protected:
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(UIScreen::mainScreen()->bounds());
    HostRunLoop loop{window};
    ControlChannel channel{loop};
    Ref<HapticController> root = HapticController::alloc();

    void SetUp() override {
        // Comes before any view is shown, so that animations move by the commands' time and not by
        // how long the test takes.
        CAMediaTimeSetManual(true);
        root->init();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // Feedback is recorded for the whole process, so what earlier tests left would otherwise
        // be reported in this one.
        UIFeedbackGenerator::clearRecordedFeedback();
    }
    void TearDown() override {
        // Lets animations a test left running finish while the clock is still manual; only then
        // does the real clock come back.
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
    // Returns with the sheet at rest: half a second runs the presentation, and the check after it
    // would show if that were too short. Callers can therefore take the sheet's frame as its
    // resting place.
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
    // Taken before any pull, as the frame the short pull must come back to exactly and as the
    // height the pulls are measured by.
    const CGRect rest = pc->presentedView()->frame();

    // A slow pull of a fifth of the height: back where it was.
    const double fifth = rest.size.height / 5;
    // For a sheet 800 points high this is 160 points in a second: too short and too slow to
    // dismiss it.
    EXPECT_EQ(swipe({200, 300}, {200, 300 + fifth}, 1.0)["ok"], true);
    EXPECT_EQ(root->presentedViewController(), sheet.get());
    command({{"cmd", "advance"}, {"seconds", 0.5}});
    EXPECT_EQ(pc->presentedView()->frame(), rest);

    // Half the height, slowly: dismissed, with the appearance calls of a dismissal.
    const json answer = swipe({200, 300}, {200, 300 + rest.size.height / 2}, 1.0);
    EXPECT_EQ(answer["ok"], true);
    // Lifting the finger starts the dismissal but does not finish it; the sheet is gone once the
    // next half second has run.
    EXPECT_TRUE(sheet->isBeingDismissed());
    command({{"cmd", "advance"}, {"seconds", 0.5}});
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(sheet->isAppeared());
    // One subview is left, so what the presentation had added to the window has been taken out
    // again.
    EXPECT_EQ(window->subviews().size(), 1u);
}

// Speed has to bring about this dismissal, where the slow, short pull in the test before snapped
// back.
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
    // With a null target the action goes up the responder chain, from the button through the
    // root's view to the HapticController.
    button->addTarget_action_forControlEvents(nullptr, SELECTOR("buttonTapped:"),
                                              UIControlEventTouchUpInside);
    root->view()->addSubview(button);

    // With nothing recorded the answer holds an empty array, not a missing key.
    EXPECT_EQ(command({{"cmd", "haptics"}}), (json{{"ok", true}, {"haptics", json::array()}}));
    // The button covers x 100 to 220 and y 400 to 444, so this point lies well inside it.
    command({{"cmd", "tap"}, {"x", 160}, {"y", 420}});
    command({{"cmd", "advance"}, {"seconds", 1}});
    // Fired straight from the test, with no touch, a second after the tap.
    UINotificationFeedbackGenerator::alloc()->init()->notificationOccurred(
        UINotificationFeedbackTypeSuccess);
    const json answer = command({{"cmd", "haptics"}});
    // Two entries mean the tap gave exactly one impact; the test stops here if not, since both are
    // indexed below.
    ASSERT_EQ(answer["haptics"].size(), 2u);
    const json& first = answer["haptics"][0];
    EXPECT_EQ(first["kind"], "impact");
    EXPECT_EQ(first["style"], "light");
    EXPECT_EQ(first["intensity"], 1.0);
    const json& second = answer["haptics"][1];
    EXPECT_EQ(second["kind"], "notification");
    EXPECT_EQ(second["style"], "success");
    // Where the clock starts is arbitrary, so the times are compared by their difference: the one
    // second advanced in between.
    EXPECT_NEAR(second["time"].get<double>() - first["time"].get<double>(), 1.0, 1e-9);
}

TEST_F(GestureChannelTest, ASwipeFromTheLeftEdgePopsTheNavigationStack) {
    const testsupport::TwoPageNavigation pages = testsupport::TwoPageNavigation::push(window);
    command({{"cmd", "advance"}, {"seconds", 0.5}});

    // From the middle of the screen it is no edge swipe.
    swipe({150, 400}, {350, 400}, 0.5);
    EXPECT_EQ(pages.nav->viewControllers().size(), 2u);
    // Starts 5 points from the left edge and covers 245 points, far enough to pop the page.
    swipe({5, 400}, {250, 400}, 0.5);
    command({{"cmd", "advance"}, {"seconds", 0.5}});
    EXPECT_EQ(pages.nav->viewControllers().size(), 1u);
    EXPECT_EQ(pages.nav->topViewController(), pages.first.get());
}

TEST_F(GestureChannelTest, APressByTextOpensAContextMenuWhoseActionsAreTappedByTheirText) {
    Ref<UILabel> row = UILabel::alloc()->initWithFrame(CGRectMake(20, 300, 350, 60));
    row->setText("Page 1");
    // A label takes no touches by default, so without this the interaction added to it could not
    // be reached.
    row->setUserInteractionEnabled(true);
    root->view()->addSubview(row);
    // Held for the whole test, because the menu's handlers write into its `chosen` list.
    Ref<MenuGiver> giver = MenuGiver::alloc()->init();
    Ref<UIContextMenuInteraction> menu = UIContextMenuInteraction::alloc()->initWithDelegate(giver);
    row->addInteraction(menu);

    // A tap is no press; held for less than the device's time, neither.
    EXPECT_EQ(command({{"cmd", "tap"}, {"text", "Page 1"}})["ok"], true);
    EXPECT_EQ(command({{"cmd", "press"}, {"text", "Page 1"}, {"seconds", 0.3}})["ok"], true);
    // The missing "Delete" is the proof that neither the tap nor the 0.3 s press opened the menu.
    EXPECT_EQ(command({{"cmd", "tap"}, {"text", "Delete"}})["error"],
              "no visible view shows \"Delete\"");

    // Without "seconds" the press uses its default length, which is long enough to open the menu.
    const json pressed = command({{"cmd", "press"}, {"text", "Page 1"}});
    EXPECT_EQ(pressed["view"], "UILabel");
    EXPECT_EQ(pressed["target"], "UILabel");
    // The clock is manual, so the opening animation must be run to its end before the menu can be
    // tapped.
    command({{"cmd", "wait-idle"}});
    ASSERT_TRUE(menu->isMenuVisible());
    const json haptics = command({{"cmd", "haptics"}})["haptics"];
    // A single haptic in all: the tap and the short press before it gave none.
    ASSERT_EQ(haptics.size(), 1u);
    EXPECT_EQ(haptics[0]["style"], "light");

    EXPECT_EQ(command({{"cmd", "tap"}, {"text", "Delete"}})["ok"], true);
    command({{"cmd", "wait-idle"}});
    // One entry, so choosing "Delete" ran its own handler once and left that of "Edit" alone.
    EXPECT_EQ(giver->chosen, std::vector<std::string>{"Delete"});
    EXPECT_EQ(menu->menuContainerView(), nullptr);
    EXPECT_EQ(command({{"cmd", "tap"}, {"text", "Edit"}})["ok"], false) << "the menu is gone";
}

} // namespace
