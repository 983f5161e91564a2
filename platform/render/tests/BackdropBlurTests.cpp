// Blur effect views: what lies behind them is drawn blurred, with the material's tint over it.
#include "RenderFixtures.h"

#include <render/detail/BackdropBlur.h>

#include <QuartzCore/CALayer.h>
#include <UIKit/UIBlurEffect.h>
#include <UIKit/UIVisualEffectView.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

// A backdrop with detail at every scale: colour bands of several widths, a gradient across them
// and a bright bar, as a wallpaper under a dock.
Ref<UIView> detailedBackdrop(CGSize size) {
    Ref<UIView> root = makeView({{0, 0}, size}, rgb(40, 60, 90));
    double x = 0;
    for (int i = 0; x < size.width; ++i) {
        const double w = 3 + (i * 7) % 17;
        const uint32_t c = rgb(uint32_t(30 + (i * 53) % 200), uint32_t(20 + (i * 97) % 220),
                               uint32_t(10 + (i * 31) % 240));
        root->addSubview(makeView({{x, 0}, {w, size.height * 0.6}}, c).get());
        x += w;
    }
    for (int i = 0; i < 12; ++i)
        root->addSubview(makeView({{0, size.height * 0.6 + i * 3.0}, {size.width, 3}},
                                  rgb(uint32_t(i * 20), uint32_t(255 - i * 20), 128))
                             .get());
    root->addSubview(makeView({{size.width * 0.3, 10}, {4, size.height - 20}}, kWhite).get());
    return root;
}

// One pass of a separable blur over w x h pixels of 4 channels: at each, the kernel's weights
// times `sample(x, y, c, i)`, the channel c of the pixel i steps along the pass.
template <class Sample>
std::vector<double> blurPass(int w, int h, const std::vector<double>& kernel, Sample sample) {
    const int reach = int(kernel.size() / 2);
    std::vector<double> out(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int i = -reach; i <= reach; ++i)
                    sum += kernel[size_t(i + reach)] * sample(x, y, c, i);
                out[(size_t(y) * w + x) * 4 + c] = sum;
            }
    return out;
}

// The straight Gaussian blur of `pixels` by `sigma` pixels, at full resolution in floating point,
// the edges repeated outwards: the blur the material stands for.
std::vector<double> gaussianOf(const PixelBuffer& pixels, double sigma) {
    const int w = pixels.width(), h = pixels.height(), reach = int(std::ceil(4 * sigma));
    std::vector<double> kernel(size_t(2 * reach + 1));
    double total = 0;
    for (int i = -reach; i <= reach; ++i)
        total += kernel[size_t(i + reach)] = std::exp(-0.5 * i * i / (sigma * sigma));
    for (double& k : kernel)
        k /= total;
    const std::vector<double> rows = blurPass(w, h, kernel, [&](int x, int y, int c, int i) {
        return double(pixels.pixel(std::clamp(x + i, 0, w - 1), y) >> (8 * c) & 0xFF);
    });
    return blurPass(w, h, kernel, [&](int x, int y, int c, int i) {
        return rows[(size_t(std::clamp(y + i, 0, h - 1)) * w + x) * 4 + c];
    });
}

// The dock's material over a detailed backdrop, at the device's 3x, against the same backdrop
// blurred at full resolution by a true Gaussian with the material's tint over it. The material is
// made at a sixth of the resolution; within 5 levels of 255 at every pixel of the view (4 where
// the white bar runs under it), under 1 on average, it reads the same.
TEST(BackdropBlurTest, TheDocksMaterialMatchesAFullResolutionGaussianBlur) {
    constexpr double scale = 3;
    const CGSize size{200, 140};
    const CGRect dock{{16, 60}, {168, 64}};
    Ref<UIBlurEffect> effect =
        UIBlurEffect::effectWithStyle(UIBlurEffectStyleSystemUltraThinMaterialLight);
    const UIBlurEffect::Material material = effect->materialForTraits(nullptr);
    const double sigma = material.blurRadius * scale;
    ASSERT_GT(render::detail::BackdropBlur::reductionFor(sigma), 4) << "the reduced path is tested";

    Ref<UIView> root = detailedBackdrop(size);
    const PixelBuffer backdrop = renderOf(root.get(), scale);
    const std::vector<double> blurred = gaussianOf(backdrop, sigma);
    root->addSubview(blurView(dock, UIBlurEffectStyleSystemUltraThinMaterialLight).get());
    render::detail::BackdropBlur::removeAllCached();
    const PixelBuffer pixels = renderOf(root.get(), scale);

    const CGColor tint = material.tint;
    const double tintPremultiplied[4] = {tint.blue * tint.alpha * 255,
                                         tint.green * tint.alpha * 255, tint.red * tint.alpha * 255,
                                         tint.alpha * 255};
    int worst = 0;
    double sum = 0;
    size_t count = 0;
    for (int y = int(dock.origin.y * scale); y < int((dock.origin.y + dock.size.height) * scale);
         ++y)
        for (int x = int(dock.origin.x * scale); x < int((dock.origin.x + dock.size.width) * scale);
             ++x)
            for (int c = 0; c < 4; ++c) {
                const double expected =
                    tintPremultiplied[c] +
                    blurred[(size_t(y) * backdrop.width() + x) * 4 + c] * (1 - tint.alpha);
                const double d = std::abs(double(pixels.pixel(x, y) >> (8 * c) & 0xFF) - expected);
                worst = std::max(worst, int(std::lround(d)));
                sum += d;
                ++count;
            }
    EXPECT_LE(worst, 5);
    EXPECT_LE(sum / double(count), 1.0);
    // Outside the view the backdrop is untouched.
    EXPECT_EQ(pixels.pixel(10, 10), backdrop.pixel(10, 10));
    EXPECT_EQ(pixels.pixel(599, 419), backdrop.pixel(599, 419));
}

// The blurred backdrop is made again whenever what lies under it changes, whatever was drawn
// there the frame before: each change drawn over a previous frame reads exactly as the same
// tree drawn with nothing kept.
TEST(BackdropBlurTest, AChangeUnderTheMaterialIsSeenInTheNextFrame) {
    struct Row {
        const char* name;
        std::function<void(UIView* stripe)> change;
    } rows[] = {
        {"a colour changed", [](UIView* v) { v->setBackgroundColor(colour(kGreen).get()); }},
        {"a view moved under it",
         [](UIView* v) {
             v->setFrame({{30, 20}, {10, 40}});
         }},
        {"a view hidden", [](UIView* v) { v->setHidden(true); }},
        {"one pixel's worth of colour",
         [](UIView* v) { v->setBackgroundColor(colour(rgb(250, 0, 0)).get()); }},
        {"nothing", [](UIView*) {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const double scale : {1.0, 3.0}) {
            SCOPED_TRACE(scale);
            Ref<UIView> root = splitBackdrop();
            Ref<UIView> stripe = makeView({{60, 10}, {6, 20}}, kRed);
            root->addSubview(stripe.get());
            root->addSubview(
                blurView({{20, 0}, {60, 40}}, UIBlurEffectStyleSystemUltraThinMaterialLight).get());
            const PixelBuffer before = renderOf(root.get(), scale);
            row.change(stripe.get());
            const PixelBuffer after = renderOf(root.get(), scale);
            render::detail::BackdropBlur::removeAllCached();
            const PixelBuffer fresh = renderOf(root.get(), scale);
            EXPECT_TRUE(samePixels(after, fresh));
            if (std::string(row.name) == "nothing")
                EXPECT_TRUE(samePixels(before, after));
            else
                EXPECT_FALSE(samePixels(before, after)) << "the material shows the change";
        }
    }
}

} // namespace
