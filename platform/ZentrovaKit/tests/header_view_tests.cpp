// The header bar: its buttons deliver their selectors up the responder chain to the controller
// that shows it, with no target given.
#include "screen_fixtures.h"

#include <UIKit/UIBlurEffect.h>
#include <ZentrovaKit/ZVHeaderView.h>
#include <ZentrovaKit/ZVLayout.h>
#include <objc/message.h>

#include <gtest/gtest.h>

namespace {

using namespace zvtest;

// Shows a header 65 points tall across the top of its root view, as a pane's list screen does.
ZVHeaderView* addHeader(UIViewController* controller) {
    // view() loads the root view if needed, so its anchors and width are there for the constraints
    // below.
    UIView* root = controller->view();
    Ref<ZVHeaderView> header =
        ZVHeaderView::alloc()->initWithTitle_accent_leftIcon_leftAction_rightIcon_rightAction(
            "Wallpaper", UIColor::systemRedColor(), "xmark", SELECTOR("dismissVC"), "checkmark",
            SELECTOR("applyChanges"));
    root->addSubview(header.get());
    ZVLayout(header.get()).size({root->frame().size.width, 65});
    ZVLayout(header.get()).x(root->centerXAnchor());
    ZVLayout(header.get()).top_padding(root->topAnchor(), 0);
    // The local reference ends here and the root view keeps the header alive, so the pointer is
    // good only while the controller and its view exist.
    return header.get();
}

TEST(ZVHeaderView, ButtonsSendTheirSelectorsToTheShowingControllerWithNoTarget) {
    Ref<SampleListViewController> list = SampleListViewController::alloc()->init();
    ZVHeaderView* header = addHeader(list.get());
    Ref<UIWindow> window = showInWindow(list.get());

    // This line shows that the tap lands on the button itself, and the counts after it that the
    // selector reached the controller. Both counts are checked after each tap, so swapped
    // selectors would fail.
    EXPECT_EQ(tapCentre(window.get(), header->leftButton()), header->leftButton());
    EXPECT_EQ(list->dismissCalls, 1);
    EXPECT_EQ(list->applyCalls, 0);
    EXPECT_EQ(tapCentre(window.get(), header->rightButton()), header->rightButton());
    EXPECT_EQ(list->applyCalls, 1);
    EXPECT_EQ(list->dismissCalls, 1);

    // At alpha 0 the right button is not there for touches: nothing is sent.
    header->rightButton()->setAlpha(0);
    EXPECT_NE(tapCentre(window.get(), header->rightButton()), header->rightButton());
    // Still 1 from the earlier tap, so the tap at alpha 0 added nothing.
    EXPECT_EQ(list->applyCalls, 1);
}

TEST(ZVHeaderView, AControllerWithoutTheSelectorsGetsNothingAndNothingFails) {
    Ref<UIViewController> plain = UIViewController::alloc()->init();
    ZVHeaderView* header = addHeader(plain.get());
    Ref<UIWindow> window = showInWindow(plain.get());
    // The buttons take their taps as usual; the selectors just find no responder that implements
    // them. Getting to the last check without a crash is part of the test.
    EXPECT_EQ(tapCentre(window.get(), header->leftButton()), header->leftButton());
    EXPECT_EQ(tapCentre(window.get(), header->rightButton()), header->rightButton());
    EXPECT_TRUE(header->leftButton()->window()) << "still shown";
}

TEST(ZVHeaderView, LaysOutABlurredBarWithTheTitleAndTwoTintedButtons) {
    Ref<SampleListViewController> list = SampleListViewController::alloc()->init();
    ZVHeaderView* header = addHeader(list.get());
    Ref<UIWindow> window = showInWindow(list.get());
    const CGRect bar = header->frame();
    // Full width and centred on the root view means the bar starts at x 0.
    EXPECT_EQ(bar, CGRectMake(0, 0, window->bounds().size.width, 65));

    ASSERT_TRUE(header->blurView());
    // Compared with the header's bounds, not its frame, because the blur view's frame is in the
    // header's own coordinates.
    EXPECT_EQ(header->blurView()->frame(), header->bounds());
    // The cast is null for an effect that is no blur, and the assertion then stops the test before
    // the style is read.
    auto* blur = dynamic_cast<UIBlurEffect*>(header->blurView()->effect());
    ASSERT_TRUE(blur);
    EXPECT_EQ(blur->style(), UIBlurEffectStyleSystemMaterial);

    EXPECT_EQ(*header->titleLabel()->text(), "Wallpaper");
    EXPECT_NEAR(header->titleLabel()->font()->pointSize(), 20, 1e-9);
    EXPECT_NEAR(header->titleLabel()->font()->weight(), UIFontWeightSemibold, 1e-9);
    EXPECT_NEAR(CGRectGetMidX(header->titleLabel()->frame()), bar.size.width / 2, 0.5);
    // The middle of a 65-point bar is 65 / 2 = 32.5; the half point of tolerance leaves room for
    // rounding to pixels.
    EXPECT_NEAR(CGRectGetMidY(header->titleLabel()->frame()), 32.5, 0.5);

    for (UIButton* button : {header->leftButton(), header->rightButton()}) {
        EXPECT_EQ(button->bounds().size, CGSizeMake(44, 44));
        EXPECT_NEAR(CGRectGetMidY(button->frame()), 32.5, 0.5);
        EXPECT_TRUE(button->currentImage());
        EXPECT_TRUE(button->tintColor()->isEqual(UIColor::systemRedColor()));
    }
    // The buttons must sit within 20 points of their edges: in a bar 320 wide the left one starts
    // before x 20 and the right one ends beyond x 300.
    EXPECT_LT(header->leftButton()->frame().origin.x, 20);
    EXPECT_GT(CGRectGetMaxX(header->rightButton()->frame()), bar.size.width - 20);
}

} // namespace
