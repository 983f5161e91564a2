// The framework's screens drawn by the renderer in light and dark, compared with images checked
// by eye once (platform/ZentrovaKit/tests/golden). RENDER_UPDATE_GOLDEN=1 writes them anew.
#include "screen_fixtures.h"

#include <testing/GoldenImage.h>

#include <ZentrovaKit/ZVHeaderView.h>
#include <ZentrovaKit/ZVLayout.h>
#include <ZentrovaKit/ZVTutorialViewController.h>
#include <objc/message.h>
#include <render/Renderer.h>

#include <gtest/gtest.h>

namespace {

using namespace zvtest;

// Pixels per point. Changing it changes the size of the rendered images, so the stored ones would
// all have to be written anew.
constexpr double kScale = 2;

// Lays out first, because callers change styles and constraints just before this and the renderer
// should see the result. A failed ASSERT leaves only this function, so the caller's loop still
// goes on to the next appearance.
void expectScreen(UIView* root, const std::string& name) {
    root->layoutIfNeeded();
    std::string error;
    std::optional<imageio::PixelBuffer> pixels = render::Renderer::renderView(root, kScale, &error);
    ASSERT_TRUE(pixels) << error;
    testsupport::expectMatchesGolden(*pixels, RENDER_GOLDEN_DIR, name);
}

// The name ends up in the golden image's file name as well as in the trace, so renaming one means
// renaming its images.
const struct Appearance {
    const char* name;
    UIUserInterfaceStyle style;
} kAppearances[] = {{"light", UIUserInterfaceStyleLight}, {"dark", UIUserInterfaceStyleDark}};

TEST(ScreenGolden, HomeScreenOfASampleConfiguration) {
    for (const Appearance& appearance : kAppearances) {
        SCOPED_TRACE(appearance.name);
        Ref<SampleHomeViewController> home = SampleHomeViewController::alloc()->init();
        // Asking for the view loads it, so the configuration is applied to a screen that already
        // exists and the toggle container is there to be filled below.
        home->view();
        home->updateWithPrefsConfig(sampleConfig().get());
        // Something in the container, as a pane's toggle would be.
        Ref<UIView> disc = UIView::alloc()->initWithFrame({{55, 0}, {90, 90}});
        disc->setBackgroundColor(UIColor::systemGreenColor());
        home->toggleContainerView()->addSubview(disc.get());
        Ref<UIWindow> window = showInWindow(home.get());
        // Set on the window, from which the whole tree inherits it. The screen is already laid out
        // by then, and colours such as systemGreenColor resolve again for the new style when
        // drawn.
        window->setOverrideUserInterfaceStyle(appearance.style);
        expectScreen(window.get(), std::string("home_screen_") + appearance.name);
    }
}

// The long second page, its apostrophes drawn as such.
TEST(ScreenGolden, TutorialPage) {
    for (const Appearance& appearance : kAppearances) {
        SCOPED_TRACE(appearance.name);
        Ref<ZVTutorialViewController> tutorial =
            ZVTutorialViewController::alloc()->initWithTweakName_subtitle_tutorialArray(
                "Sample", "A walk through tutorial how to use Sample",
                {ZVTutorialData::alloc()->initWithDescription_icon(kShortPage, "timer"),
                 ZVTutorialData::alloc()->initWithDescription_icon(kLongPage, "1.square.fill")});
        Ref<UIWindow> window = showInWindow(tutorial.get());
        window->setOverrideUserInterfaceStyle(appearance.style);
        // Calls the button's action directly to reach the second page; the tap itself is not what
        // this test looks at.
        tutorial->continueAction();
        expectScreen(window.get(), std::string("tutorial_page_") + appearance.name);
    }
}

// The header over bright blocks of content that run under it: blurred there, sharp below.
TEST(ScreenGolden, HeaderWithItsBlurOverContent) {
    for (const Appearance& appearance : kAppearances) {
        SCOPED_TRACE(appearance.name);
        Ref<UIView> root = UIView::alloc()->initWithFrame({{0, 0}, {390, 160}});
        // This view is in no window, so the style is set on the root itself for the header and
        // blocks to inherit.
        root->setOverrideUserInterfaceStyle(appearance.style);
        root->setBackgroundColor(UIColor::systemBackgroundColor());
        const UIColor* blocks[] = {UIColor::systemRedColor(), UIColor::systemGreenColor(),
                                   UIColor::systemBlueColor()};
        for (int i = 0; i < 3; ++i) {
            // Blocks start at x = 20, 145 and 270 and run from y = 30 to 140. The header ends at
            // 65, so 35 points of each lie under it and 75 stay in the open.
            Ref<UIView> block = UIView::alloc()->initWithFrame({{20.0 + 125 * i, 30}, {100, 110}});
            block->setBackgroundColor(const_cast<UIColor*>(blocks[i]));
            root->addSubview(block.get());
        }
        // The selectors only complete the buttons: nothing is tapped here, so neither action is
        // sent.
        Ref<ZVHeaderView> header =
            ZVHeaderView::alloc()->initWithTitle_accent_leftIcon_leftAction_rightIcon_rightAction(
                "Wallpaper", nullptr, "xmark", SELECTOR("dismissVC"), "checkmark",
                SELECTOR("applyChanges"));
        // Added after the blocks so that it lies above them and has them to blur, and before its
        // constraints, which need it in the same tree as the root.
        root->addSubview(header.get());
        ZVLayout(header.get()).size({390, 65});
        // With a width of 390 in a root just as wide, centring puts the header's left edge at 0.
        ZVLayout(header.get()).x(root->centerXAnchor());
        ZVLayout(header.get()).top_padding(root->topAnchor(), 0);
        expectScreen(root.get(), std::string("header_blur_") + appearance.name);
    }
}

} // namespace
