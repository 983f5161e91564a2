// Blur effect views: what lies behind them is drawn blurred, with the material's tint over it.
#include "RenderFixtures.h"

#include <QuartzCore/CALayer.h>
#include <UIKit/UIBlurEffect.h>
#include <UIKit/UIVisualEffectView.h>

#include <gtest/gtest.h>

namespace {

using namespace render::test;
using imageio::PixelBuffer;

int channel(uint32_t argb, int shift) {
    return int(argb >> shift & 0xFF);
}
int red(uint32_t argb) {
    return channel(argb, 16);
}
int blue(uint32_t argb) {
    return channel(argb, 0);
}
int luminance(uint32_t argb) {
    return (channel(argb, 16) * 3 + channel(argb, 8) * 6 + channel(argb, 0)) / 10;
}

// Red on the left half, blue on the right, a sharp edge at x = 50.
Ref<UIView> splitBackdrop() {
    Ref<UIView> root = makeView({{0, 0}, {100, 60}});
    root->addSubview(makeView({{0, 0}, {50, 60}}, kRed).get());
    root->addSubview(makeView({{50, 0}, {50, 60}}, kBlue).get());
    return root;
}

Ref<UIVisualEffectView> blurView(CGRect frame, UIBlurEffectStyle style) {
    Ref<UIVisualEffectView> view =
        UIVisualEffectView::alloc()->initWithEffect(UIBlurEffect::effectWithStyle(style).get());
    view->setFrame(frame);
    return view;
}

TEST(BackdropBlurTest, WhatLiesBehindIsBlurredAndOnlyInsideTheView) {
    Ref<UIView> root = splitBackdrop();
    Ref<UIVisualEffectView> blur =
        blurView({{20, 0}, {60, 30}}, UIBlurEffectStyleSystemUltraThinMaterialLight);
    root->addSubview(blur.get());
    const PixelBuffer pixels = renderOf(root.get());

    // Across the edge, inside the view, the two colours run into each other over several
    // pixels: the red falls off steadily from its level on the left to its level on the right.
    const int leftRed = red(pixels.pixel(24, 15)), rightRed = red(pixels.pixel(76, 15));
    EXPECT_GT(blue(pixels.pixel(47, 15)), blue(pixels.pixel(24, 15)) + 40) << "blue bleeds left";
    EXPECT_GT(red(pixels.pixel(52, 15)), rightRed + 40) << "red bleeds right";
    int previous = leftRed, between = 0;
    for (int x = 25; x < 76; ++x) {
        const int r = red(pixels.pixel(x, 15));
        EXPECT_LE(r, previous + 1) << "at x = " << x;
        between += r < leftRed - 20 && r > rightRed + 20 ? 1 : 0;
        previous = r;
    }
    EXPECT_GE(between, 8) << "a soft edge, not a step";
    // Far from the edge the colour is the backdrop's under a light tint: still red or blue, not
    // one flat material colour.
    EXPECT_GT(red(pixels.pixel(24, 15)), blue(pixels.pixel(24, 15)) + 80);
    EXPECT_GT(blue(pixels.pixel(76, 15)), red(pixels.pixel(76, 15)) + 80);
    // Below the view the edge stays sharp and the colours untouched.
    EXPECT_EQ(pixels.pixel(49, 45), kRed);
    EXPECT_EQ(pixels.pixel(50, 45), kBlue);
}

TEST(BackdropBlurTest, ThickerMaterialsHideMoreAndDarkOnesDarken) {
    struct Row {
        const char* name;
        UIBlurEffectStyle style;
        UIUserInterfaceStyle appearance;
    } rows[] = {
        {"ultra thin, light", UIBlurEffectStyleSystemUltraThinMaterial, UIUserInterfaceStyleLight},
        {"thick, light", UIBlurEffectStyleSystemThickMaterial, UIUserInterfaceStyleLight},
        {"ultra thin, dark", UIBlurEffectStyleSystemUltraThinMaterial, UIUserInterfaceStyleDark},
        {"thick, dark", UIBlurEffectStyleSystemThickMaterial, UIUserInterfaceStyleDark},
        {"dark variant in light", UIBlurEffectStyleSystemMaterialDark, UIUserInterfaceStyleLight},
        {"light variant in dark", UIBlurEffectStyleSystemMaterialLight, UIUserInterfaceStyleDark},
    };
    int seen[6];
    int i = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<UIView> root = makeView({{0, 0}, {60, 40}}, rgb(128, 128, 128));
        root->setOverrideUserInterfaceStyle(row.appearance);
        root->addSubview(blurView({{0, 0}, {60, 40}}, row.style).get());
        // A uniform backdrop stays uniform to the rim.
        const PixelBuffer pixels = renderOf(root.get(), 2);
        const uint32_t centre = pixels.pixel(60, 40);
        EXPECT_TRUE(near(pixels.pixel(0, 0), centre, 2)) << hex(pixels.pixel(0, 0));
        EXPECT_TRUE(near(pixels.pixel(119, 79), centre, 2)) << hex(pixels.pixel(119, 79));
        seen[i++] = luminance(centre);
    }
    EXPECT_GT(seen[0], 128 + 20) << "a light material brightens the grey";
    EXPECT_GT(seen[1], seen[0] + 30) << "the thick one more so";
    EXPECT_LT(seen[2], 128 - 20) << "a dark material darkens it";
    EXPECT_LT(seen[3], seen[2] - 20) << "the thick one more so";
    EXPECT_LT(seen[4], 100) << "the Dark variant is dark whatever the appearance";
    EXPECT_GT(seen[5], 160) << "the Light variant is light whatever the appearance";
}

TEST(BackdropBlurTest, ReadsTheBackdropInsideAnAncestorsAlphaGroupAndFadesWithItsOwnAlpha) {
    Ref<UIView> root = makeView({{0, 0}, {100, 60}}, kWhite);
    Ref<UIView> faded = splitBackdrop();
    faded->setAlpha(0.5);
    Ref<UIVisualEffectView> blur =
        blurView({{20, 0}, {60, 30}}, UIBlurEffectStyleSystemUltraThinMaterialLight);
    faded->addSubview(blur.get());
    root->addSubview(faded.get());
    const PixelBuffer pixels = renderOf(root.get());
    // Inside a group the backdrop is what the group holds: red on the left, blue on the right.
    EXPECT_GT(red(pixels.pixel(24, 15)), blue(pixels.pixel(24, 15)) + 30)
        << hex(pixels.pixel(24, 15));
    EXPECT_GT(blue(pixels.pixel(76, 15)), red(pixels.pixel(76, 15)) + 30)
        << hex(pixels.pixel(76, 15));

    // An effect view at alpha 0 shows nothing; at 0.5 it lies between nothing and all.
    Ref<UIView> plain = splitBackdrop();
    Ref<UIVisualEffectView> over =
        blurView({{0, 0}, {100, 60}}, UIBlurEffectStyleSystemThickMaterialLight);
    plain->addSubview(over.get());
    const uint32_t full = renderOf(plain.get()).pixel(10, 30);
    over->setAlpha(0);
    EXPECT_EQ(renderOf(plain.get()).pixel(10, 30), kRed);
    over->setAlpha(0.5);
    const uint32_t half = renderOf(plain.get()).pixel(10, 30);
    EXPECT_GT(luminance(half), luminance(kRed));
    EXPECT_LT(luminance(half), luminance(full));
}

TEST(BackdropBlurTest, ContentAndRoundedCornersAndANilEffect) {
    Ref<UIView> root = makeView({{0, 0}, {60, 60}}, kRed);
    Ref<UIVisualEffectView> blur =
        blurView({{10, 10}, {40, 40}}, UIBlurEffectStyleSystemThickMaterialLight);
    blur->layer()->setCornerRadius(20);
    blur->setClipsToBounds(true);
    Ref<UIView> dot = makeView({{18, 18}, {4, 4}}, kGreen);
    blur->contentView()->addSubview(dot.get());
    root->addSubview(blur.get());
    root->layoutIfNeeded();
    EXPECT_EQ(blur->contentView()->frame(), CGRectMake(0, 0, 40, 40)) << "content fills the view";

    const PixelBuffer pixels = renderOf(root.get());
    EXPECT_EQ(pixels.pixel(30, 30), kGreen) << "content lies over the material";
    EXPECT_EQ(pixels.pixel(11, 11), kRed) << "the corner outside the circle is not blurred";
    EXPECT_NE(pixels.pixel(30, 14), kRed) << "inside the circle the material shows";

    blur->setEffect(nullptr);
    const PixelBuffer none = renderOf(root.get());
    EXPECT_EQ(none.pixel(30, 14), kRed) << "no effect, nothing of its own";
    EXPECT_EQ(none.pixel(30, 30), kGreen);
}

TEST(BackdropBlurTest, EffectsExistForTheDevicesStylesOnly) {
    for (int64_t style : {0, 1, 2, 4, 5, 6, 10, 11, 15, 16, 20}) {
        SCOPED_TRACE(style);
        Ref<UIBlurEffect> effect = UIBlurEffect::effectWithStyle(UIBlurEffectStyle(style));
        ASSERT_TRUE(effect);
        EXPECT_EQ(effect->style(), style);
    }
    for (int64_t style : {-1, 3, 21, 1000})
        EXPECT_FALSE(UIBlurEffect::effectWithStyle(UIBlurEffectStyle(style))) << style;
}

} // namespace
