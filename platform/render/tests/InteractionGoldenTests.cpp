// Golden images of what animations, presentation and navigation put on screen: a cross-fade
// caught half-way, a page sheet over the dimmed screen, a navigation bar with its back button, the
// status bar. Each also checks a few pixels against the numbers that make the picture right.
#include "RenderFixtures.h"

#include <QuartzCore/CAAnimationClock.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIButton.h>
#include <UIKit/UILabel.h>
#include <UIKit/UINavigationBar.h>
#include <UIKit/UINavigationController.h>
#include <UIKit/UIPresentationController.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIStatusBar.h>
#include <UIKit/UIViewController.h>
#include <UIKit/UIWindow.h>
#include <render/Renderer.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace render::test;

uint32_t pixelAt(const imageio::PixelBuffer& p, int x, int y) {
    uint32_t v;
    std::memcpy(&v, p.row(y) + size_t(x) * 4, 4);
    return v;
}

class InteractionGoldenTest : public ::testing::Test {
protected:
    void SetUp() override { CAMediaTimeSetManual(true); }
    void TearDown() override {
        CAMediaTimeAdvance(60);
        CAAnimationClock::tick();
        CAMediaTimeSetManual(false);
    }
};

Ref<UIView> disc(CGRect frame, uint32_t colour) {
    Ref<UIView> v = makeView(frame, colour);
    v->layer()->setCornerRadius(frame.size.width / 2);
    return v;
}

TEST_F(InteractionGoldenTest, HalfWayThroughACrossFadeOfTwoDiscs) {
    Ref<UIView> card = makeView(CGRectMake(0, 0, 160, 90), kWhite);
    Ref<UIView> red = disc(CGRectMake(10, 15, 60, 60), kRed);
    Ref<UIView> blue = disc(CGRectMake(90, 15, 60, 60), kBlue);
    blue->setHidden(true);
    card->addSubview(red);
    card->addSubview(blue);
    UIView::transitionWithView_duration_options_animations_completion(
        card, 1.0, UIViewAnimationOptionTransitionCrossDissolve | UIViewAnimationOptionCurveLinear,
        [&] {
            red->setHidden(true);
            blue->setHidden(false);
        },
        {});
    CAMediaTimeAdvance(0.5);
    const imageio::PixelBuffer half = renderOf(card, 2);
    // Each disc at half strength over the white card.
    EXPECT_TRUE(near(pixelAt(half, 80, 90), rgb(255, 128, 128))) << hex(pixelAt(half, 80, 90));
    EXPECT_TRUE(near(pixelAt(half, 240, 90), rgb(128, 128, 255))) << hex(pixelAt(half, 240, 90));
    EXPECT_TRUE(near(pixelAt(half, 160, 10), kWhite));
    expectMatchesGolden(half, RENDER_GOLDEN_DIR, "crossfade_halfway");

    CAMediaTimeAdvance(0.5);
    CAAnimationClock::tick();
    const imageio::PixelBuffer after = renderOf(card, 2);
    EXPECT_TRUE(near(pixelAt(after, 80, 90), kWhite)) << "the old disc is gone";
    EXPECT_TRUE(near(pixelAt(after, 240, 90), kBlue));
}

// A screen-sized window with a root controller whose view shows a coloured header.
Ref<UIWindow> screenWithHeader(Ref<UIViewController>& root) {
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(UIScreen::mainScreen()->bounds());
    root = UIViewController::alloc()->init();
    root->view()->setBackgroundColor(UIColor::whiteColor());
    root->view()->addSubview(makeView(CGRectMake(0, 0, 390, 200), rgb(0, 122, 255)));
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    return window;
}

TEST_F(InteractionGoldenTest, APageSheetOverTheDimmedScreen) {
    Ref<UIViewController> root;
    Ref<UIWindow> window = screenWithHeader(root);
    Ref<UIViewController> sheet = UIViewController::alloc()->init();
    sheet->view()->setBackgroundColor(colour(rgb(242, 242, 247)));
    Ref<UILabel> label = UILabel::alloc()->initWithFrame(CGRectMake(20, 20, 200, 30));
    label->setText("Wallpapers");
    sheet->view()->addSubview(label);
    root->presentViewController_animated_completion(sheet, false, {});
    window->layoutIfNeeded();
    const imageio::PixelBuffer shot = renderOf(window, 1);
    const int top = int(UIStatusBar::heightForMainScreen() + UIPresentationController::kSheetGap);
    // Above the sheet: the header dimmed by black at 0.4.
    EXPECT_TRUE(near(pixelAt(shot, 5, top - 3), rgb(0, 73, 153))) << hex(pixelAt(shot, 5, top - 3));
    // The sheet's top corners are rounded: the corner pixel shows the dimmed header.
    EXPECT_TRUE(near(pixelAt(shot, 0, top), rgb(0, 73, 153))) << hex(pixelAt(shot, 0, top));
    EXPECT_TRUE(near(pixelAt(shot, 195, top + 5), rgb(242, 242, 247)));
    EXPECT_TRUE(near(pixelAt(shot, 0, 843), rgb(242, 242, 247))) << "no rounding at the bottom";
    expectMatchesGolden(shot, RENDER_GOLDEN_DIR, "page_sheet");
}

TEST_F(InteractionGoldenTest, ANavigationBarWithABackButton) {
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(UIScreen::mainScreen()->bounds());
    Ref<UIViewController> first = UIViewController::alloc()->init();
    first->setTitle("Settings");
    Ref<UINavigationController> nav =
        UINavigationController::alloc()->initWithRootViewController(first);
    Ref<UIViewController> second = UIViewController::alloc()->init();
    second->setTitle("Lumiora");
    second->view()->setBackgroundColor(colour(rgb(242, 242, 247)));
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    nav->pushViewController_animated(second, false);
    window->layoutIfNeeded();
    UINavigationBar* bar = nav->navigationBar();
    EXPECT_EQ(bar->frame(), CGRectMake(0, 0, 390, 47 + UINavigationBar::kBarHeight));
    const imageio::PixelBuffer shot = renderOf(bar, 2);
    // The chevron is drawn in the tint colour (system blue).
    const CGRect back = bar->backButton()->frame();
    bool blue = false;
    for (int x = int(back.origin.x * 2); x < int(CGRectGetMaxX(back) * 2) && !blue; ++x)
        blue = near(pixelAt(shot, x, int(CGRectGetMidY(back) * 2)), rgb(0, 122, 255), 24);
    EXPECT_TRUE(blue) << "a blue chevron or title on the back button's middle row";
    expectMatchesGolden(shot, RENDER_GOLDEN_DIR, "navigation_bar");
}

TEST_F(InteractionGoldenTest, TheStatusBarInLightAndDark) {
    Ref<UIViewController> root;
    Ref<UIWindow> window = screenWithHeader(root);
    root->view()->subviews().front()->removeFromSuperview();
    window->layoutIfNeeded();
    const imageio::PixelBuffer light = renderOf(window, 2);
    window->setOverrideUserInterfaceStyle(UIUserInterfaceStyleDark);
    root->view()->setBackgroundColor(UIColor::blackColor());
    const imageio::PixelBuffer dark = renderOf(window, 2);
    // Some pixel of the time is dark on white, and light on black.
    bool darkInk = false, lightInk = false;
    for (int y = 0; y < 47 * 2; ++y)
        for (int x = 0; x < 130 * 2; ++x) {
            darkInk = darkInk || near(pixelAt(light, x, y), kBlack, 60);
            lightInk = lightInk || near(pixelAt(dark, x, y), kWhite, 60);
        }
    EXPECT_TRUE(darkInk);
    EXPECT_TRUE(lightInk);
    // Below the bar nothing of it is drawn.
    EXPECT_TRUE(near(pixelAt(light, 100, 200), kWhite));
    imageio::PixelBuffer strip = makePixels(light.size().width, 47 * 2 * 2, [&](int x, int y) {
        return y < 47 * 2 ? pixelAt(light, x, y) : pixelAt(dark, x, y - 47 * 2);
    });
    expectMatchesGolden(strip, RENDER_GOLDEN_DIR, "status_bar");
}

} // namespace
