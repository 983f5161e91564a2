// Golden images of what animations, presentation and navigation put on screen: a cross-fade
// caught half-way, a page sheet over the dimmed screen, a navigation bar with its back button, the
// status bar, a context menu in light and dark. Each also checks a few pixels against the numbers
// that make the picture right.
#include "RenderFixtures.h"

#include <QuartzCore/CAAnimationClock.h>
#include <QuartzCore/CADisplayLink.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIAction.h>
#include <UIKit/UIApplication.h>
#include <UIKit/UIButton.h>
#include <UIKit/UIContextMenuConfiguration.h>
#include <UIKit/UIContextMenuInteraction.h>
#include <UIKit/UIEvent.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIMenu.h>
#include <UIKit/UINavigationBar.h>
#include <UIKit/UINavigationController.h>
#include <UIKit/UIPresentationController.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIStatusBar.h>
#include <UIKit/UIViewController.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>
#include <render/Renderer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

using namespace render::test;

// Gives a wallpaper row's menu for any press.
class RowMenu : public NSObject {
    // The macro pairs with OBJC_IMPLEMENT_CLASS_ after the class. The method below becomes
    // callable by selector only through objcMethods, so adding another delegate method here means
    // registering it there as well.
    OBJC_CLASS(RowMenu, NSObject)
    Ref<UIContextMenuConfiguration>
    contextMenuInteraction_configurationForMenuAtLocation(UIContextMenuInteraction*, CGPoint) {
        // No identifier and no preview provider are given. The test still expects a preview
        // showing the pressed row, so the picture has to come from the view that carries the
        // interaction.
        return UIContextMenuConfiguration::
            configurationWithIdentifier_previewProvider_actionProvider(
                std::nullopt, {}, [](const std::vector<Ref<UIMenuElement>>&) {
                    // Built ahead of the children list because its attributes are set in a
                    // separate call after creation.
                    Ref<UIAction> remove = UIAction::actionWithTitle_image_identifier_handler(
                        "Remove Photo", UIImage::systemImageNamed("trash"), std::nullopt, {});
                    // The destructive attribute is what turns the title red, and the context menu
                    // test searches for that red.
                    remove->setAttributes(UIMenuElementAttributesDestructive);
                    // The order of the children matters: the test reads the destructive title one
                    // and a half row heights down the platter, which is the middle of the second
                    // row. An entry placed before it would move the red elsewhere.
                    return UIMenu::menuWithTitle_children(
                        "",
                        {UIAction::actionWithTitle_image_identifier_handler(
                             "Choose Photo", UIImage::systemImageNamed("photo"), std::nullopt, {}),
                         remove,
                         UIMenu::menuWithTitle_children(
                             "", {UIAction::actionWithTitle_image_identifier_handler(
                                     "Choose Dark Photo", UIImage::systemImageNamed("moon"),
                                     std::nullopt, {})})});
                });
    }
};

} // namespace

// Ties the C++ method to its Objective-C selector. The two colons stand for the two parameters,
// and the string has to match UIKit's delegate method exactly, since a misspelt selector compiles
// but is never called under the right name.
void RowMenu::objcMethods(Class cls) {
    objc::addMethod<&RowMenu::contextMenuInteraction_configurationForMenuAtLocation>(
        cls, "contextMenuInteraction:configurationForMenuAtLocation:");
}
OBJC_IMPLEMENT_CLASS_(RowMenu)

namespace {

// Reads one pixel as a native 32-bit 0xAARRGGBB word. Copying with memcpy avoids reading a byte
// pointer as a wider type, and x is widened before it is multiplied by the four bytes of a pixel.
// Coordinates are pixels, not points, and are not checked against the buffer.
uint32_t pixelAt(const imageio::PixelBuffer& p, int x, int y) {
    uint32_t v;
    std::memcpy(&v, p.row(y) + size_t(x) * 4, 4);
    return v;
}

// Runs these tests on a clock that moves only when told to, so that a frame caught in the middle
// of an animation is the same on every run.
class InteractionGoldenTest : public ::testing::Test {
protected:
    void SetUp() override { CAMediaTimeSetManual(true); }
    void TearDown() override {
        // Sixty seconds is far longer than the animations started here, so the tick finishes
        // whatever is still running. This has to happen before the manual clock is given up,
        // because clock and animations are shared state that would otherwise reach the next test.
        CAMediaTimeAdvance(60);
        CAAnimationClock::tick();
        CAMediaTimeSetManual(false);
    }
};

// Half the width as corner radius gives a circle only for a square frame: the 60 x 60 discs below
// get a radius of 30.
Ref<UIView> disc(CGRect frame, uint32_t colour) {
    Ref<UIView> v = makeView(frame, colour);
    v->layer()->setCornerRadius(frame.size.width / 2);
    return v;
}

// The probes are disc centres in pixels at scale 2. The red disc is centred at (40, 45) points,
// which is pixel (80, 90), and the blue one at (120, 45), which is (240, 90). Pixel (160, 10) lies
// between them on bare card.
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
            // Only the hidden flags change inside the block; the transition then blends the card
            // as it was before with the card as it is after.
            red->setHidden(true);
            blue->setHidden(false);
        },
        {});
    // With a linear curve over one second, 0.5 s is exactly half strength. Red over white keeps
    // its red at 255, while green and blue become 255 x 0.5 = 127.5, hence 128.
    CAMediaTimeAdvance(0.5);
    const imageio::PixelBuffer half = renderOf(card, 2);
    // Each disc at half strength over the white card.
    EXPECT_TRUE(near(pixelAt(half, 80, 90), rgb(255, 128, 128))) << hex(pixelAt(half, 80, 90));
    EXPECT_TRUE(near(pixelAt(half, 240, 90), rgb(128, 128, 255))) << hex(pixelAt(half, 240, 90));
    EXPECT_TRUE(near(pixelAt(half, 160, 10), kWhite));
    expectMatchesGolden(half, RENDER_GOLDEN_DIR, "crossfade_halfway");

    // Reaches the full second. The tick lets the finished animation end before the final state is
    // rendered.
    CAMediaTimeAdvance(0.5);
    CAAnimationClock::tick();
    const imageio::PixelBuffer after = renderOf(card, 2);
    EXPECT_TRUE(near(pixelAt(after, 80, 90), kWhite)) << "the old disc is gone";
    EXPECT_TRUE(near(pixelAt(after, 240, 90), kBlue));
}

// A screen-sized window with a root controller whose view shows a coloured header.
Ref<UIWindow> screenWithHeader(Ref<UIViewController>& root) {
    // Hands the root controller back through the reference, since the tests present from it or
    // edit its view. The header is the first subview of that view, which the status bar test
    // relies on when it removes it.
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(UIScreen::mainScreen()->bounds());
    root = UIViewController::alloc()->init();
    root->view()->setBackgroundColor(UIColor::whiteColor());
    root->view()->addSubview(makeView(CGRectMake(0, 0, 390, 200), rgb(0, 122, 255)));
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    return window;
}

// Rendered at scale 1, so points and pixels are the same numbers throughout this test.
TEST_F(InteractionGoldenTest, APageSheetOverTheDimmedScreen) {
    Ref<UIViewController> root;
    Ref<UIWindow> window = screenWithHeader(root);
    Ref<UIViewController> sheet = UIViewController::alloc()->init();
    sheet->view()->setBackgroundColor(colour(rgb(242, 242, 247)));
    Ref<UILabel> label = UILabel::alloc()->initWithFrame(CGRectMake(20, 20, 200, 30));
    label->setText("Wallpapers");
    sheet->view()->addSubview(label);
    // Presented without animation, so the final arrangement is there once layout has run and no
    // clock needs advancing.
    root->presentViewController_animated_completion(sheet, false, {});
    window->layoutIfNeeded();
    const imageio::PixelBuffer shot = renderOf(window, 1);
    // The sheet starts a fixed gap below the status bar. The probes are taken relative to this
    // edge so that they follow the two constants.
    const int top = int(UIStatusBar::heightForMainScreen() + UIPresentationController::kSheetGap);
    // Above the sheet: the header, pushed back under the status bar, dimmed by black at 0.4;
    // beside it and at its rounded corners, black.
    const int back = int(UIStatusBar::heightForMainScreen());
    // Dimming by black at 0.4 leaves 0.6 of the header's (0, 122, 255): 122 x 0.6 = 73 and 255 x
    // 0.6 = 153.
    EXPECT_TRUE(near(pixelAt(shot, 195, top - 3), rgb(0, 73, 153)))
        << hex(pixelAt(shot, 195, top - 3));
    EXPECT_TRUE(near(pixelAt(shot, 5, top - 3), rgb(0, 0, 0))) << hex(pixelAt(shot, 5, top - 3));
    // Column 16 on the top row of the pushed-back screen falls in its rounded corner, while column
    // 30 one row further down is already past the curve and shows the dimmed header.
    EXPECT_TRUE(near(pixelAt(shot, 16, back), rgb(0, 0, 0))) << hex(pixelAt(shot, 16, back));
    EXPECT_TRUE(near(pixelAt(shot, 30, back + 1), rgb(0, 73, 153)))
        << hex(pixelAt(shot, 30, back + 1));
    // The sheet's top corners are rounded: the corner pixel shows what is behind.
    EXPECT_TRUE(near(pixelAt(shot, 0, top), rgb(0, 0, 0))) << hex(pixelAt(shot, 0, top));
    EXPECT_TRUE(near(pixelAt(shot, 195, top + 5), rgb(242, 242, 247)));
    // Row 843 is the last of the 844-point screen, and column 2 is near enough to the side that a
    // rounded bottom corner would cut it away.
    EXPECT_TRUE(near(pixelAt(shot, 2, 843), rgb(242, 242, 247))) << "no rounding at the bottom";
    expectMatchesGolden(shot, RENDER_GOLDEN_DIR, "page_sheet");
}

// Renders the bar alone as the root, so pixel coordinates are the bar's own points times two.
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
    // Pushed without animation, so the bar has its back button at once after layout.
    nav->pushViewController_animated(second, false);
    window->layoutIfNeeded();
    UINavigationBar* bar = nav->navigationBar();
    // The bar reaches up under the status bar: 47 points for that, plus its own height.
    EXPECT_EQ(bar->frame(), CGRectMake(0, 0, 390, 47 + UINavigationBar::kBarHeight));
    const imageio::PixelBuffer shot = renderOf(bar, 2);
    // The chevron is drawn in the tint colour (system blue).
    const CGRect back = bar->backButton()->frame();
    bool blue = false;
    // Scans the button's middle row and stops at the first blue pixel. The exact column of a
    // stroke depends on the glyphs, so only its presence is required, with a tolerance wide enough
    // for softened edges.
    for (int x = int(back.origin.x * 2); x < int(CGRectGetMaxX(back) * 2) && !blue; ++x)
        blue = near(pixelAt(shot, x, int(CGRectGetMidY(back) * 2)), rgb(0, 122, 255), 24);
    EXPECT_TRUE(blue) << "a blue chevron or title on the back button's middle row";
    expectMatchesGolden(shot, RENDER_GOLDEN_DIR, "navigation_bar");
}

TEST_F(InteractionGoldenTest, TheStatusBarInLightAndDark) {
    Ref<UIViewController> root;
    Ref<UIWindow> window = screenWithHeader(root);
    // Removes the blue header so that the time is drawn over plain white, which the search for
    // dark ink needs.
    root->view()->subviews().front()->removeFromSuperview();
    window->layoutIfNeeded();
    const imageio::PixelBuffer light = renderOf(window, 2);
    // The override switches the status bar to dark, but the root view was given a fixed white
    // background, so that has to be made black by hand.
    window->setOverrideUserInterfaceStyle(UIUserInterfaceStyleDark);
    root->view()->setBackgroundColor(UIColor::blackColor());
    const imageio::PixelBuffer dark = renderOf(window, 2);
    // Some pixel of the time is dark on white, and light on black.
    bool darkInk = false, lightInk = false;
    // Searches the left 130 points of the 47-point bar, in pixels at scale 2. A tolerance of 60
    // accepts thin strokes that never reach pure black or white.
    for (int y = 0; y < 47 * 2; ++y)
        for (int x = 0; x < 130 * 2; ++x) {
            darkInk = darkInk || near(pixelAt(light, x, y), kBlack, 60);
            lightInk = lightInk || near(pixelAt(dark, x, y), kWhite, 60);
        }
    EXPECT_TRUE(darkInk);
    EXPECT_TRUE(lightInk);
    // Below the bar nothing of it is drawn.
    EXPECT_TRUE(near(pixelAt(light, 100, 200), kWhite));
    // Stacks both bars in one golden image: rows 0 to 93 come from the light shot, rows 94 to 187
    // from the dark one.
    imageio::PixelBuffer strip = makePixels(light.size().width, 47 * 2 * 2, [&](int x, int y) {
        return y < 47 * 2 ? pixelAt(light, x, y) : pixelAt(dark, x, y - 47 * 2);
    });
    expectMatchesGolden(strip, RENDER_GOLDEN_DIR, "status_bar");
}

// Drives a real long press through the application's event path, once per appearance, and keeps
// both shots for a single golden image.
TEST_F(InteractionGoldenTest, AContextMenuInLightAndDark) {
    std::vector<imageio::PixelBuffer> shots;
    for (UIUserInterfaceStyle style : {UIUserInterfaceStyleLight, UIUserInterfaceStyleDark}) {
        SCOPED_TRACE(style == UIUserInterfaceStyleDark ? "dark" : "light");
        Ref<UIViewController> root;
        Ref<UIWindow> window = screenWithHeader(root);
        window->setOverrideUserInterfaceStyle(style);
        Ref<UIView> row = makeView(CGRectMake(20, 260, 350, 70), rgb(52, 199, 89));
        root->view()->addSubview(row);
        // Held in a local Ref for the whole press, because UIKit's interactions do not keep their
        // delegates alive.
        Ref<RowMenu> delegate = RowMenu::alloc()->init();
        Ref<UIContextMenuInteraction> menu =
            UIContextMenuInteraction::alloc()->initWithDelegate(delegate);
        row->addInteraction(menu);

        Ref<UITouch> touch = UITouch::alloc()->init();
        touch->setWindow(window);
        // One touch object goes through both phases, as UIKit reuses a UITouch for the life of a
        // finger.
        for (UITouchPhase phase : {UITouchPhaseBegan, UITouchPhaseEnded}) {
            touch->setPhase(phase);
            // In window coordinates, on the vertical middle of the row, which spans 260 to 330.
            touch->setWindowLocation({100, 295});
            touch->setTimestamp(CACurrentMediaTime());
            Ref<UIEvent> event = UIEvent::alloc()->init();
            event->setAllTouches(UITouchSet{touch});
            UIApplication::sharedApplication()->sendEvent(event);
            // Holds the finger down for 31 frames, about 0.52 s, just past the half second a long
            // press takes by default. The phase test in the condition keeps the release from being
            // held as well.
            for (int frame = 0; phase == UITouchPhaseBegan && frame < 31; ++frame) {
                // Time moves first, then display links, then animations, so that both see the new
                // time within the same frame.
                CAMediaTimeAdvance(1.0 / 60);
                CADisplayLink::fireAll();
                CAAnimationClock::tick();
            }
        }
        // Gives the opening animation a second to settle, so the platter and preview are read at
        // their final places.
        CAMediaTimeAdvance(1);
        CAAnimationClock::tick();
        // An assertion that stops the test, because the platter views used below exist to be
        // measured only while the menu is showing.
        ASSERT_TRUE(menu->isMenuVisible());
        window->layoutIfNeeded();
        imageio::PixelBuffer shot = renderOf(window, 1);

        // The platter between the title and the symbol of its first row, and the preview: the
        // row itself, lifted above the blurred screen.
        const CGRect platter =
            menu->menuPlatterView()->convertRect_toView(menu->menuPlatterView()->bounds(), window);
        // Sampled 150 points in and half a row down, clear of the first row's title on the left
        // and its symbol on the right.
        const uint32_t inside =
            pixelAt(shot, int(platter.origin.x + 150),
                    int(platter.origin.y + UIContextMenuInteraction::kRowHeight / 2));
        // The green byte stands in for the brightness. The platter lets the blurred screen
        // through, so the checks are wide bounds and not exact colours.
        const int grey = int((inside >> 8) & 0xff);
        if (style == UIUserInterfaceStyleDark)
            EXPECT_LT(grey, 90) << hex(inside);
        else
            EXPECT_GT(grey, 190) << hex(inside);
        const CGRect preview = menu->previewPlatterView()->convertRect_toView(
            menu->previewPlatterView()->bounds(), window);
        EXPECT_TRUE(near(pixelAt(shot, int(CGRectGetMidX(preview)), int(CGRectGetMidY(preview))),
                         rgb(52, 199, 89), 24));
        // Some of the destructive row's title is red.
        bool red = false;
        // One and a half rows down is the middle of the second row, the destructive action.
        const int redRow = int(platter.origin.y + 1.5 * UIContextMenuInteraction::kRowHeight);
        for (int x = int(platter.origin.x) + 16; x < int(platter.origin.x) + 120 && !red; ++x) {
            const uint32_t p = pixelAt(shot, x, redRow);
            // Strong red with little green tells the title from grey or black text and from the
            // platter in either appearance.
            red = ((p >> 16) & 0xff) > 180 && ((p >> 8) & 0xff) < 110;
        }
        EXPECT_TRUE(red);
        shots.push_back(std::move(shot));
    }
    const int w = shots[0].size().width, h = shots[0].size().height;
    // Light on the left, dark on the right. Both windows have the screen's size, so the first
    // shot's width and height serve for both.
    imageio::PixelBuffer pair = makePixels(2 * w, h, [&](int x, int y) {
        return x < w ? pixelAt(shots[0], x, y) : pixelAt(shots[1], x - w, y);
    });
    expectMatchesGolden(pair, RENDER_GOLDEN_DIR, "context_menu");
}

} // namespace
