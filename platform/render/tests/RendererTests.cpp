/*
 * Builds small view trees in code, renders them to pixel buffers and compares pixels, pixel counts
 * or whole pictures with what the geometry predicts. Scenes are laid out in points and probed in
 * pixels, so a probe is a point multiplied by the render scale. Several tests draw one scene along
 * two paths, such as cached and fresh or cropped and whole, and require the results to agree. The
 * image and mask caches are shared by the whole process, so tests that count entries or misses
 * empty them first, and running counters are compared by difference.
 */
#include <render/PngFile.h>
#include <render/PresentationValues.h>
#include <render/Renderer.h>
#include <render/ScaledImageCache.h>
#include <render/detail/ImagePlacement.h>
#include <render/detail/LabelPainter.h>
#include <render/detail/ShapeMaskCache.h>

#include "RenderFixtures.h"

#include <testing/TemporaryDirectory.h>

#include <Foundation/NSData.h>
#include <ImageIO/DecodedImageCache.h>
#include <ImageIO/ImageDecoder.h>
#include <ImageIO/ImageDigest.h>
#include <ImageIO/Orientation.h>
#include <QuartzCore/CALayer.h>
#include <UIKit/UIImageView.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIScrollView.h>

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

using namespace render::test;
using imageio::PixelBuffer;
using render::PngFile;
using render::Renderer;

// Visits the whole buffer, so a count of 0 proves that no pixel anywhere passes the test. Callers
// use it to show that something left no trace.
size_t countWhere(const PixelBuffer& pixels, const std::function<bool(uint32_t)>& test) {
    size_t count = 0;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            count += test(pixels.pixel(x, y)) ? 1 : 0;
    return count;
}

// 40 x 30 points at scale 3 make 120 x 90 pixels. If the root's origin of (100, 200) were applied,
// the view would land outside that output and the probes would be clear.
TEST(RendererTest, OutputIsTheRootsBoundsAtTheScale) {
    Ref<UIView> root = makeView({{100, 200}, {40, 30}}, kRed);
    const PixelBuffer pixels = renderOf(root.get(), 3);
    EXPECT_EQ(pixels.size(), (imageio::PixelSize{120, 90}));
    // The root's own position does not matter: it fills the whole output.
    EXPECT_EQ(pixels.pixel(0, 0), kRed);
    // The last pixel of the last row, which catches an output that is filled one row or column
    // short.
    EXPECT_EQ(pixels.pixel(119, 89), kRed);
}

// A refused render must return nothing and give a reason.
TEST(RendererTest, RefusesWhatCannotBeDrawn) {
    Ref<UIView> root = makeView({{0, 0}, {10, 10}}, kRed);
    Ref<UIView> empty = makeView({{0, 0}, {0, 10}}, kRed);
    // 100,000 points square would be ten thousand million pixels, so it has to be refused before
    // memory is asked for.
    Ref<UIView> huge = makeView({{0, 0}, {100000, 100000}}, kRed);
    struct Row {
        const char* name;
        UIView* view;
        double scale;
    } rows[] = {
        {"nil root", nullptr, 1},
        {"zero scale", root.get(), 0},
        {"NaN scale", root.get(), NAN},
        {"empty bounds", empty.get(), 2},
        {"above the pixel budget", huge.get(), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared inside the loop, so a message left by one row cannot satisfy the check of the
        // next.
        std::string error;
        EXPECT_FALSE(Renderer::renderView(row.view, row.scale, &error));
        EXPECT_FALSE(error.empty());
    }
}

// The first row is a control: it proves that the red child is found when nothing hides it, without
// which the other rows could pass on an empty picture.
TEST(RendererTest, HiddenAndTransparentViewsDrawNothing) {
    struct Row {
        const char* name;
        std::function<void(UIView* parent, UIView* child)> configure;
        bool drawn;
    } rows[] = {
        {"visible (control)", [](UIView*, UIView*) {}, true},
        {"hidden child", [](UIView*, UIView* c) { c->setHidden(true); }, false},
        {"alpha 0 child", [](UIView*, UIView* c) { c->setAlpha(0); }, false},
        {"negative alpha child", [](UIView*, UIView* c) { c->setAlpha(-1); }, false},
        {"hidden parent hides its subtree", [](UIView* p, UIView*) { p->setHidden(true); }, false},
        {"alpha 0 parent hides its subtree", [](UIView* p, UIView*) { p->setAlpha(0); }, false},
        {"alpha 0 child with a shadow and border",
         [](UIView*, UIView* c) {
             // A shadow and a border are drawn apart from the background, so the layer's own alpha
             // has to suppress them too.
             c->setAlpha(0);
             c->layer()->setShadowOpacity(1);
             c->layer()->setBorderWidth(2);
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The root has no background, so what is not drawn stays clear. The child covers 10 to 30
        // in the root on both axes, entirely within the blue parent.
        Ref<UIView> root = makeView({{0, 0}, {40, 40}});
        Ref<UIView> parent = makeView({{5, 5}, {30, 30}}, kBlue);
        Ref<UIView> child = makeView({{5, 5}, {20, 20}}, kRed);
        root->addSubview(parent.get());
        parent->addSubview(child.get());
        row.configure(parent.get(), child.get());
        const PixelBuffer pixels = renderOf(root.get());
        // Tells drawn from not drawn only; the stricter check below deals with faint remains.
        const size_t red = countWhere(pixels, [](uint32_t p) { return near(p, kRed, 2); });
        EXPECT_EQ(red > 0, row.drawn) << red << " red pixels";
        // Nothing at all is drawn for the hidden subtree: no shadow, border or faint colour.
        if (!row.drawn) {
            // The frames lie on whole pixels, so there are no softened edges and the comparison
            // can be exact: a pixel is either untouched or the parent's pure blue. A shadow or a
            // trace of red would give some third value.
            EXPECT_EQ(countWhere(pixels, [](uint32_t p) { return p != kClear && p != kBlue; }), 0u);
        }
    }
}

// Alpha applies to the view and its subtree as one group: two overlapping opaque children of a
// half-transparent parent show one flat colour, not a darker overlap.
TEST(RendererTest, AlphaCompositesTheSubtreeAsOneGroup) {
    // Black at half strength over white gives 128. If the children were blended one by one, the
    // overlap would be halved twice, to about 64.
    Ref<UIView> root = makeView({{0, 0}, {60, 30}}, kWhite);
    Ref<UIView> parent = makeView({{0, 0}, {60, 20}});
    parent->setAlpha(0.5);
    Ref<UIView> a = makeView({{0, 0}, {40, 20}}, kBlack);
    Ref<UIView> b = makeView({{20, 0}, {40, 20}}, kBlack);
    root->addSubview(parent.get());
    parent->addSubview(a.get());
    parent->addSubview(b.get());
    const PixelBuffer pixels = renderOf(root.get());
    // Child a covers x from 0 to 40 and b from 20 to 60, so x = 10 has one child and x = 30 has
    // both.
    const uint32_t alone = pixels.pixel(10, 10), overlap = pixels.pixel(30, 10);
    EXPECT_TRUE(near(alone, rgb(128, 128, 128), 2)) << hex(alone);
    EXPECT_TRUE(near(overlap, alone, 1)) << hex(overlap) << " against " << hex(alone);
    // A leaf with alpha blends its own colour the same way.
    Ref<UIView> leaf = makeView({{0, 20}, {10, 10}}, kBlack);
    // A quarter of black over white leaves 255 x 0.75 = 191. The leaf lies below the parent's 20
    // points, on bare white.
    leaf->setAlpha(0.25);
    root->addSubview(leaf.get());
    EXPECT_TRUE(near(renderOf(root.get()).pixel(5, 25), rgb(191, 191, 191), 2));
}

// A 40-point square with a radius of 20 is a circle for both corner curves, so one set of probes
// serves the two clipping rows.
TEST(RendererTest, ClippingKeepsAChildInsideItsRoundedParent) {
    struct Row {
        const char* name;
        bool clips;
        const std::string* curve;
    } rows[] = {
        {"clips, circular", true, &kCACornerCurveCircular},
        {"clips, continuous", true, &kCACornerCurveContinuous},
        {"does not clip", false, &kCACornerCurveCircular},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Left without a background, so that clipped pixels read as clear.
        Ref<UIView> root = makeView({{0, 0}, {80, 80}});
        Ref<UIView> parent = makeView({{20, 20}, {40, 40}});
        parent->layer()->setCornerRadius(20);
        parent->layer()->setCornerCurve(*row.curve);
        parent->setClipsToBounds(row.clips);
        // Larger than its parent by 10 points on each side, so it covers 10 to 70 in the root and
        // would show wherever the clip failed.
        Ref<UIView> child = makeView({{-10, -10}, {60, 60}}, kRed);
        root->addSubview(parent.get());
        parent->addSubview(child.get());
        const PixelBuffer pixels = renderOf(root.get(), 2);
        // The centre (40, 40) in points, drawn whether or not the parent clips.
        EXPECT_EQ(pixels.pixel(80, 80), kRed) << "centre";
        // A corner of the parent's bounds (outside the circle) and a point outside its bounds.
        EXPECT_EQ(pixels.pixel(42, 42) == kClear, row.clips) << hex(pixels.pixel(42, 42));
        // Pixel (30, 80) is point (15, 40): left of the parent's edge at 20, yet inside the child.
        // Both comparisons read as "clear exactly when clipping".
        EXPECT_EQ(pixels.pixel(30, 80) == kClear, row.clips) << hex(pixels.pixel(30, 80));
        // Pixel centres lie half a pixel in, hence the 0.5 in the distance. The limit is 41 and
        // not 40, which leaves one pixel for the softened rim.
        if (row.clips) {
            // Nothing red outside the circle of radius 20 points (40 pixels) about the centre.
            for (int y = 0; y < 160; ++y)
                for (int x = 0; x < 160; ++x)
                    if (std::hypot(x + 0.5 - 80, y + 0.5 - 80) > 41) {
                        ASSERT_EQ(pixels.pixel(x, y), kClear) << x << "," << y;
                    }
        }
    }
}

// Checks rotation, then scaling followed by moving, then a matrix that cannot be inverted, all on
// the same bar.
TEST(RendererTest, TransformsTurnAboutTheViewsCentre) {
    Ref<UIView> root = makeView({{0, 0}, {100, 100}});
    // 60 x 20, centred at (50, 50); turned a quarter it stands 20 x 60 about the same centre.
    Ref<UIView> bar = makeView({{20, 40}, {60, 20}}, kRed);
    // The bar spans x 20 to 80 and y 40 to 60; turned, it spans x 40 to 60 and y 20 to 80. So (50,
    // 25) gains colour and (25, 50) loses it. Turning about a corner would move it elsewhere.
    bar->setTransform(CGAffineTransformMakeRotation(M_PI / 2));
    root->addSubview(bar.get());
    PixelBuffer pixels = renderOf(root.get());
    EXPECT_EQ(pixels.pixel(50, 25), kRed);
    EXPECT_EQ(pixels.pixel(50, 75), kRed);
    EXPECT_EQ(pixels.pixel(25, 50), kClear);
    EXPECT_EQ(pixels.pixel(75, 50), kClear);
    // A scale shrinks it towards its centre, and a translation moves it on from there.
    bar->setTransform(CGAffineTransformConcat(CGAffineTransformMakeScale(0.5, 0.5),
                                              CGAffineTransformMakeTranslation(10, 0)));
    // Halved, the bar is 30 x 10 about (50, 50); moved by 10 it spans x 45 to 75 and y 45 to 55.
    // In the other order the move would be halved too, giving x 40 to 70, and pixel 74 would be
    // clear.
    pixels = renderOf(root.get());
    EXPECT_EQ(pixels.pixel(45, 50), kRed);
    EXPECT_EQ(pixels.pixel(74, 50), kRed);
    EXPECT_EQ(pixels.pixel(38, 50), kClear);
    EXPECT_EQ(pixels.pixel(50, 43), kClear);
    // A transform that flattens the view hides it without breaking the rest of the frame.
    bar->setTransform(CGAffineTransformMakeScale(0, 1));
    // Added after the flattened bar and therefore drawn after it. Cairo puts a context into a
    // lasting error state when given a matrix without an inverse, so this view appears only if the
    // flat one was skipped beforehand.
    Ref<UIView> after = makeView({{0, 0}, {10, 10}}, kBlue);
    root->addSubview(after.get());
    pixels = renderOf(root.get());
    EXPECT_EQ(countWhere(pixels, [](uint32_t p) { return p == kRed; }), 0u);
    EXPECT_EQ(pixels.pixel(5, 5), kBlue);
}

// The scroll view moves its pages by changing its bounds origin, while the frames of the pages
// stay as they are.
TEST(RendererTest, BoundsOriginScrollsWhatTheViewHolds) {
    Ref<UIView> root = makeView({{0, 0}, {100, 50}});
    Ref<UIScrollView> scroll = UIScrollView::alloc()->initWithFrame({{0, 0}, {100, 50}});
    Ref<UIView> page0 = makeView({{0, 0}, {100, 50}}, kRed);
    Ref<UIView> page1 = makeView({{100, 0}, {100, 50}}, kGreen);
    scroll->addSubview(page0.get());
    scroll->addSubview(page1.get());
    root->addSubview(scroll.get());
    EXPECT_EQ(renderOf(root.get()).pixel(50, 25), kRed);
    // Subtracting an offset of 100 brings the second page, which starts at x = 100, to the left
    // edge.
    scroll->setContentOffset({100, 0});
    EXPECT_EQ(renderOf(root.get()).pixel(50, 25), kGreen);
    // Half a page along, the first page covers -50 to 50 on screen and the second 50 to 150, so
    // the two probes fall on either side of the seam.
    scroll->setContentOffset({50, 0});
    const PixelBuffer halfway = renderOf(root.get());
    EXPECT_EQ(halfway.pixel(25, 25), kRed);
    EXPECT_EQ(halfway.pixel(75, 25), kGreen);
}

// At scale 2 the box spans pixels 20 to 60 and its 2-point border the first four of them, 20 to
// 23. The child spans pixels 10 to 70 across and 30 to 50 down, so row 40 crosses it and row 25
// does not.
TEST(RendererTest, BorderLiesInsideTheBoundsOverTheSubviews) {
    Ref<UIView> root = makeView({{0, 0}, {40, 40}});
    Ref<UIView> boxed = makeView({{10, 10}, {20, 20}}, kWhite);
    boxed->layer()->setBorderWidth(2);
    boxed->layer()->setBorderColor(CGColorMake(0, 0, 1, 1));
    Ref<UIView> child = makeView({{-5, 5}, {30, 10}}, kRed);
    boxed->addSubview(child.get());
    root->addSubview(boxed.get());
    const PixelBuffer pixels = renderOf(root.get(), 2);
    EXPECT_EQ(pixels.pixel(19, 25), kClear) << "outside the bounds, left of the view";
    EXPECT_EQ(pixels.pixel(20, 25), kBlue) << "first border pixel, over the white";
    EXPECT_EQ(pixels.pixel(23, 40), kBlue) << "the border covers the child";
    EXPECT_EQ(pixels.pixel(24, 40), kRed) << "past the border the child shows";
    // Past the border on both axes but above the child, so the box's own background shows.
    EXPECT_EQ(pixels.pixel(24, 24), kWhite);
    EXPECT_EQ(pixels.pixel(15, 40), kRed) << "the unclipped child spills out";
}

// Shadow: the layer's shape, moved by the offset and blurred by the radius; nothing where the
// layer masks to its bounds.
TEST(RendererTest, ShadowIsABlurredOffsetCopyOfTheShape) {
    // A white card on a white root: whatever is darker than white can only be shadow. The two
    // parameters are the blur radius and whether the card masks to its bounds.
    auto scene = [](double radius, bool masks) {
        Ref<UIView> root = makeView({{0, 0}, {100, 100}}, kWhite);
        Ref<UIView> card = makeView({{30, 30}, {40, 40}}, kWhite);
        card->layer()->setShadowOpacity(1);
        card->layer()->setShadowOffset({0, 10});
        card->layer()->setShadowRadius(radius);
        card->setClipsToBounds(masks);
        root->addSubview(card.get());
        return renderOf(root.get());
    };
    // With no blur the shadow is the card moved down by 10, so it spans y 40 to 80. The card
    // covers it down to 70, which leaves a black strip from 70 to 80.
    const PixelBuffer sharp = scene(0, false);
    EXPECT_EQ(sharp.pixel(50, 75), kBlack) << "below the card, inside the offset shape";
    EXPECT_EQ(sharp.pixel(50, 81), kWhite) << "past the offset shape";
    EXPECT_EQ(sharp.pixel(50, 25), kWhite) << "nothing above";

    const PixelBuffer soft = scene(4, false);
    // Across the shadow's lower edge (at y = 80) the darkness falls off gradually, half way at
    // the edge itself.
    int previous = -1;
    // Walks down through the blurred edge. Brightness may stay level or rise but never fall;
    // starting from -1 lets the first row pass whatever its value.
    for (int y = 72; y <= 92; ++y) {
        const int level = int(soft.pixel(50, y) & 0xFF);
        EXPECT_GE(level, previous) << "y " << y;
        previous = level;
    }
    // At a straight edge a symmetric blur mixes shadow and background equally, so the level is
    // near 128. The margin of 20 allows for the half-pixel offset and for the kind of blur used.
    EXPECT_NEAR(int(soft.pixel(50, 80) & 0xFF), 128, 20);
    EXPECT_LT(int(soft.pixel(50, 84) & 0xFF), 250) << "the blur reaches past the shape";
    // Four rows inside the edge the shadow has already lightened, so the blur works inwards as
    // well as outwards.
    EXPECT_GT(int(soft.pixel(50, 76) & 0xFF), 5);

    const PixelBuffer masked = scene(4, true);
    // The shadow lies outside the shape, so masking to the bounds removes it, and white on white
    // leaves nothing else to see.
    EXPECT_EQ(countWhere(masked, [](uint32_t p) { return p != kWhite; }), 0u);
}

TEST(RendererTest, ShadowFollowsContentWithoutAShape) {
    // A label with a shadow and no background: the shadow is the text's.
    Ref<UIView> root = makeView({{0, 0}, {120, 40}}, kWhite);
    // The text is made white on white below, so the glyphs themselves do not show and the dark
    // pixels counted are their shadow.
    Ref<UILabel> label = UILabel::alloc()->initWithFrame({{0, 0}, {120, 40}});
    label->setText("MMMM");
    label->setTextColor(colour(kWhite).get());
    label->layer()->setShadowOpacity(1);
    label->layer()->setShadowOffset({0, 0});
    label->layer()->setShadowRadius(1);
    root->addSubview(label.get());
    const PixelBuffer pixels = renderOf(root.get());
    // A shadow blurred around thin strokes is seldom black, so anything darker than 224 is
    // counted.
    const size_t dark = countWhere(pixels, [](uint32_t p) { return (p & 0xFF) < 224; });
    EXPECT_GT(dark, 100u) << "the glyphs' outline casts a shadow";
    // The full rectangle would give about 4,800 dark pixels. Staying under half of that shows that
    // the shadow was cast by the glyphs and not by the frame.
    EXPECT_LT(dark, size_t(120 * 40 / 2)) << "but not the label's rectangle";
}

// Dynamic colours are resolved while rendering, against the traits of the view they belong to, so
// the same tree gives other pixels once the style is overridden.
TEST(RendererTest, DarkAppearanceResolvesDynamicColours) {
    Ref<UIView> root = makeView({{0, 0}, {20, 10}});
    Ref<UIView> system = makeView({{0, 0}, {10, 10}});
    system->setBackgroundColor(UIColor::systemBackgroundColor());
    Ref<UIView> custom = makeView({{10, 0}, {10, 10}});
    // The provider returns colours unlike any system colour, so the probe shows which branch was
    // taken.
    custom->setBackgroundColor(UIColor::colorWithDynamicProvider([](UITraitCollection* traits) {
                                   return traits->userInterfaceStyle() == UIUserInterfaceStyleDark
                                              ? colour(kRed)
                                              : colour(kGreen);
                               }).get());
    root->addSubview(system.get());
    root->addSubview(custom.get());
    PixelBuffer light = renderOf(root.get());
    EXPECT_EQ(light.pixel(5, 5), kWhite);
    EXPECT_EQ(light.pixel(15, 5), kGreen);
    // Set on the root only. Both subviews must pick it up through the tree, without being changed
    // themselves.
    root->setOverrideUserInterfaceStyle(UIUserInterfaceStyleDark);
    PixelBuffer dark = renderOf(root.get());
    EXPECT_EQ(dark.pixel(5, 5), kBlack);
    EXPECT_EQ(dark.pixel(15, 5), kRed);
    // A subtree can stay light inside a dark tree.
    custom->setOverrideUserInterfaceStyle(UIUserInterfaceStyleLight);
    // The override nearest to the view wins over the one further up.
    EXPECT_EQ(renderOf(root.get()).pixel(15, 5), kGreen);
}

// Three pages of wallpapers side by side in a scroll view, as the home screen lays them: only the
// page on screen is decoded.
TEST(RendererTest, OnlyTheVisiblePageIsDecoded) {
    // Solid colours identify the page on screen from a single pixel.
    const uint32_t colours[3] = {kRed, kGreen, kBlue};
    Ref<UIView> root = makeView({{0, 0}, {60, 100}});
    Ref<UIScrollView> scroll = UIScrollView::alloc()->initWithFrame({{0, 0}, {60, 100}});
    root->addSubview(scroll.get());
    for (int page = 0; page < 3; ++page) {
        Ref<UIImageView> view = UIImageView::alloc()->initWithFrame({{60.0 * page, 0}, {60, 100}});
        // Different sizes give each page its own bytes, so no two share a cache entry.
        view->setImage(solidJpeg(300 + 8 * page, 400, colours[page]).get());
        view->setContentMode(UIViewContentModeScaleAspectFill);
        view->setClipsToBounds(true);
        // Inserting at index 0 stacks the pages in reverse, so their order among the subviews
        // differs from their order on screen, and a render that merely took the first subview
        // would be found out.
        scroll->insertSubview_atIndex(view.get(), 0);
    }
    imageio::DecodedImageCache& cache = imageio::DecodedImageCache::shared();
    cache.removeAll();
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        scroll->setContentOffset({60.0 * page, 0});
        // Misses only ever add up over the life of the cache, so the frame's own decodes are the
        // difference from the count taken before it.
        const uint64_t misses = cache.misses();
        const PixelBuffer pixels = renderOf(root.get(), 2);
        EXPECT_EQ(cache.misses() - misses, 1u) << "one decode, the visible page's";
        // The centre of a 60 x 100 point screen at scale 2. The tolerance absorbs JPEG's loss.
        EXPECT_TRUE(near(pixels.pixel(60, 100), colours[page], 6)) << hex(pixels.pixel(60, 100));
        // Pages seen earlier stay in the cache, so the entries grow by one for each page shown.
        EXPECT_EQ(cache.entryCount(), size_t(page + 1));
    }
    // Drawn again, every page is in the cache.
    const uint64_t misses = cache.misses();
    renderOf(root.get(), 2);
    EXPECT_EQ(cache.misses(), misses);
}

// A grid of photos, as the image picker shows them (aspect fill in clipped squares, the grid
// scrolled): the frame decodes each photo on screen once, at the part and size it draws, and
// nothing of the photos scrolled off or hidden.
TEST(RendererTest, AFramesPhotosDecodeOnceEachAndOnlyWhenSeen) {
    // Six rows of 25 points make 150 points of content in a 100-point window, so four rows are
    // visible at a time.
    constexpr int kColumns = 4, kRows = 6;
    constexpr double kSide = 25;
    Ref<UIView> root = makeView({{0, 0}, {100, 100}});
    Ref<UIScrollView> grid = UIScrollView::alloc()->initWithFrame({{0, 0}, {100, 100}});
    root->addSubview(grid.get());
    std::vector<uint32_t> colours;
    for (int i = 0; i < kColumns * kRows; ++i) {
        // For the last cell, i = 23, this gives (247, 39, 253), so no channel leaves its range and
        // the cells all differ in colour.
        const uint32_t colour = rgb(uint32_t(40 + i * 9), uint32_t(200 - i * 7), uint32_t(i * 11));
        colours.push_back(colour);
        Ref<UIImageView> cell = UIImageView::alloc()->initWithFrame(
            {{kSide * (i % kColumns), kSide * (i / kColumns)}, {kSide, kSide}});
        // Each its own bytes: landscape photos of different widths.
        cell->setImage(solidJpeg(40 + i, 30, colour).get());
        cell->setContentMode(UIViewContentModeScaleAspectFill);
        cell->setClipsToBounds(true);
        grid->addSubview(cell.get());
    }
    // After scrolling, this photo would cover the screen exactly, and it is the topmost subview.
    // Drawn by mistake it would turn the grid white, and decoded by mistake it would add an entry
    // to the cache.
    Ref<UIImageView> hidden = UIImageView::alloc()->initWithFrame({{0, 50}, {100, 100}});
    hidden->setImage(solidJpeg(64, 64, kWhite).get());
    hidden->setHidden(true);
    grid->addSubview(hidden.get());
    grid->setContentOffset({0, 2 * kSide}); // the first two rows off the top

    imageio::DecodedImageCache& cache = imageio::DecodedImageCache::shared();
    cache.removeAll();
    // Both caches are emptied, since a scaled copy kept from earlier could be drawn without a
    // decode and spoil the count.
    render::ScaledImageCache::shared().removeAll();
    const PixelBuffer pixels = renderOf(root.get(), 2);
    // Four visible rows of four cells: 16 decodes, none for the eight cells above the top or for
    // the hidden photo.
    EXPECT_EQ(cache.entryCount(), size_t(kColumns * (kRows - 2)));
    // Starts at cell 8, the first of the third row, which the scrolling has brought to the top.
    for (int i = 2 * kColumns; i < kColumns * kRows; ++i) {
        SCOPED_TRACE(i);
        // The middle of the cell in pixels. Cell 9 is in column 1 and row 2, so x = 2 x 25 x 1.5 =
        // 75 and y = 2 x 25 x 0.5 = 25.
        const int x = int(2 * kSide * (i % kColumns + 0.5));
        const int y = int(2 * kSide * (i / kColumns - 2 + 0.5));
        EXPECT_TRUE(near(pixels.pixel(x, y), colours[size_t(i)], 6)) << hex(pixels.pixel(x, y));
    }
    // Drawn again, nothing more is decoded.
    const uint64_t misses = cache.misses();
    // The second frame must give the same bytes as the first and also cost no decode.
    EXPECT_TRUE(samePixels(renderOf(root.get(), 2), pixels));
    EXPECT_EQ(cache.misses(), misses);
}

// A subview that paints every visible pixel opaquely hides what lies under it, which is then
// neither drawn nor decoded; anything less than that hides nothing.
TEST(RendererTest, OpaqueViewsHideWhatIsUnderThem) {
    // Each row makes a cover for the same red photo, and says whether that photo may be skipped.
    // The rows that hide nothing each break a single condition.
    struct Row {
        const char* name;
        std::function<Ref<UIView>()> cover;
        bool hides;
    } rows[] = {
        {"opaque background",
         [] {
             return makeView({{0, 0}, {40, 40}}, kBlue);
         },
         true},
        {"opaque photo filling it",
         [] {
             // A JPEG has no alpha channel, so it is known to be opaque. Filling a 40-point
             // square, the 30 x 50 photo becomes 40 x 67 and leaves no gap.
             Ref<UIImageView> photo = UIImageView::alloc()->initWithFrame({{0, 0}, {40, 40}});
             photo->setImage(solidJpeg(30, 50, kBlue).get());
             photo->setContentMode(UIViewContentModeScaleAspectFill);
             return Ref<UIView>(photo.get());
         },
         true},
        {"larger than the screen",
         [] {
             // Only the visible part has to be covered, so a cover that extends past the screen on
             // every side still counts.
             return makeView({{-10, -10}, {60, 60}}, kBlue);
         },
         true},
        {"translucent background",
         [] {
             Ref<UIView> v = makeView({{0, 0}, {40, 40}});
             v->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0, 0, 1, 0.5).get());
             return v;
         },
         false},
        {"alpha just below 1",
         [] {
             Ref<UIView> v = makeView({{0, 0}, {40, 40}}, kBlue);
             // Looks nearly solid, but a hundredth of what is beneath still comes through.
             v->setAlpha(0.99);
             return v;
         },
         false},
        {"rounded corners",
         [] {
             Ref<UIView> v = makeView({{0, 0}, {40, 40}}, kBlue);
             // The middle is covered but the four corners let the photo through.
             v->layer()->setCornerRadius(4);
             return v;
         },
         false},
        {"turned",
         [] {
             Ref<UIView> v = makeView({{0, 0}, {40, 40}}, kBlue);
             // A slight turn moves the corners of the cover inwards, so slivers of the photo come
             // into view along the edges.
             v->setTransform(CGAffineTransformMakeRotation(0.05));
             return v;
         },
         false},
        {"short of an edge by a fraction",
         [] {
             // The last pixel row is covered by only 0.8, so the photo still contributes to it.
             return makeView({{0, 0}, {40, 39.8}}, kBlue);
         },
         false},
        {"photo letterboxed by aspect fit",
         [] {
             Ref<UIImageView> photo = UIImageView::alloc()->initWithFrame({{0, 0}, {40, 40}});
             photo->setImage(solidJpeg(30, 50, kBlue).get());
             // Fitted, the 30 x 50 photo becomes 24 x 40 and leaves 8 points open on either side.
             photo->setContentMode(UIViewContentModeScaleAspectFit);
             return Ref<UIView>(photo.get());
         },
         false},
        {"pixels that may be translucent",
         [] {
             // These pixels are all opaque blue, but a buffer with an alpha channel makes no
             // promise of that, so the photo beneath must still be drawn.
             auto pixels = std::make_shared<const PixelBuffer>(
                 makePixels(40, 40, [](int, int) { return kBlue; }));
             Ref<UIImageView> view =
                 UIImageView::alloc()->initWithImage(UIImage::imageWithPixels(pixels).get());
             return Ref<UIView>(view.get());
         },
         false},
    };
    imageio::DecodedImageCache& cache = imageio::DecodedImageCache::shared();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<UIView> root = makeView({{0, 0}, {40, 40}});
        Ref<UIImageView> under = UIImageView::alloc()->initWithFrame({{0, 0}, {40, 40}});
        under->setImage(solidJpeg(24, 24, kRed).get());
        root->addSubview(under.get());
        Ref<UIView> cover = row.cover();
        root->addSubview(cover.get());
        // Emptied after the images are made and just before rendering, so what is found afterwards
        // was decoded for this frame.
        cache.removeAll();
        const PixelBuffer pixels = renderOf(root.get());
        // Looks for the lower photo by the digest of its file and its decoded size. Counting
        // entries would not do, because a photo used as cover leaves an entry of its own.
        const bool underDecoded =
            cache.find(imageio::ImageDigest::of(under->image()->data()->span()), {24, 24}) !=
            nullptr;
        EXPECT_EQ(underDecoded, !row.hides);
        // Skipping what is hidden leaves the picture as it would be: all cover.
        if (row.hides) {
            // The tolerance of 3 is for the photo cover, whose blue has been through JPEG.
            EXPECT_EQ(countWhere(pixels, [](uint32_t p) { return !near(p, kBlue, 3); }), 0u);
        }
    }
}

// Rounded shapes on the pixel grid go through cached masks; turned ever so slightly (by a full
// turn, which leaves rounding noise in the matrix) they go through Cairo's own clipping and
// filling. Both must give the same picture.
TEST(RendererTest, OnlyTheMaskedCornersAreRounded) {
    struct Row {
        const char* name;
        CACornerMask corners;
    } rows[] = {
        {"all", kCALayerAllCorners},
        {"top two", kCALayerMinXMinYCorner | kCALayerMaxXMinYCorner},
        {"bottom two", kCALayerMinXMaxYCorner | kCALayerMaxXMaxYCorner},
        {"bottom right", kCALayerMaxXMaxYCorner},
        {"none", 0},
    };
    // The pixel just inside each corner of the 40-point square at (20, 20), at scale 2, with the
    // corner it lies in.
    const struct {
        // At scale 2 the card spans pixels 40 to 120 with a radius of 20 pixels. The centre of
        // pixel (41, 41) is 18.5 from the arc's centre on both axes, about 26 away, so it is clear
        // when the corner is rounded and red when it is square.
        int x, y;
        CACornerMask corner;
    } probes[] = {{41, 41, kCALayerMinXMinYCorner},
                  {118, 41, kCALayerMaxXMinYCorner},
                  {41, 118, kCALayerMinXMaxYCorner},
                  {118, 118, kCALayerMaxXMaxYCorner}};
    for (const Row& row : rows) {
        // The corner mask has to shape both the layer's own fill and the clip applied to its
        // subviews, so both are tried.
        for (bool clips : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (clips ? ", clipping a child" : ", its fill"));
            Ref<UIView> root = makeView({{0, 0}, {80, 80}});
            // When clipping, the card has no background, so the red can come only from the clipped
            // child.
            Ref<UIView> card = makeView({{20, 20}, {40, 40}}, clips ? kClear : kRed);
            card->layer()->setCornerRadius(10);
            card->layer()->setMaskedCorners(row.corners);
            card->setClipsToBounds(clips);
            if (clips) card->addSubview(makeView({{-10, -10}, {60, 60}}, kRed).get());
            root->addSubview(card.get());
            const PixelBuffer pixels = renderOf(root.get(), 2);
            EXPECT_EQ(pixels.pixel(80, 80), kRed);
            for (const auto& probe : probes) {
                const uint32_t seen = pixels.pixel(probe.x, probe.y);
                // The mask test binds tighter than the conditional: a corner named in the mask is
                // cut away, one left out stays square.
                EXPECT_EQ(seen, row.corners & probe.corner ? kClear : kRed)
                    << probe.x << "," << probe.y << " " << hex(seen);
            }
        }
    }
}

// Draws three rounded shapes in both ways and compares them pixel by pixel: a continuous-corner
// fill, a clipped photo, and a round holder that fills itself and clips a child.
TEST(RendererTest, MaskedShapesMatchTheirOutlines) {
    auto scene = [](bool turned) {
        Ref<UIView> root = makeView({{0, 0}, {120, 50}}, kWhite);
        auto place = [&](UIView* view) {
            // Turning by a full circle leaves every shape in its place, so the two pictures can be
            // compared directly.
            if (turned) view->setTransform(CGAffineTransformMakeRotation(2 * M_PI));
            root->addSubview(view);
        };
        // At scale 2 the origin is pixel (8.6, 11.2), so this card also tests a frame that does
        // not start on a whole pixel.
        Ref<UIView> card = makeView({{4.3, 5.6}, {30, 36}}, rgb(88, 86, 214));
        card->layer()->setCornerRadius(9);
        card->layer()->setCornerCurve(kCACornerCurveContinuous);
        place(card.get());
        Ref<UIImageView> icon = UIImageView::alloc()->initWithFrame({{42, 8}, {30, 30}});
        icon->setImage(solidJpeg(16, 16, rgb(255, 149, 0)).get());
        icon->setContentMode(UIViewContentModeScaleAspectFill);
        icon->layer()->setCornerRadius(7);
        icon->setClipsToBounds(true);
        place(icon.get());
        // A radius of 17 on 34 points makes a full circle, used for the green background and for
        // cutting the red child.
        Ref<UIView> holder = makeView({{80.5, 6}, {34, 34}}, rgb(52, 199, 89));
        holder->layer()->setCornerRadius(17);
        holder->setClipsToBounds(true);
        Ref<UIView> inside = makeView({{-5, 20}, {50, 30}}, rgb(255, 59, 48));
        holder->addSubview(inside.get());
        place(holder.get());
        return renderOf(root.get(), 2);
    };
    // Emptied so that the count below covers only the shapes of this scene.
    render::detail::ShapeMaskCache::shared().removeAll();
    const PixelBuffer masked = scene(false);
    // Three shapes, three entries, although the holder uses its outline twice, once to fill and
    // once to clip.
    EXPECT_EQ(render::detail::ShapeMaskCache::shared().entryCount(), 3u);
    const PixelBuffer outlined = scene(true);
    ASSERT_EQ(masked.size(), outlined.size());
    int worst = 0;
    for (int y = 0; y < masked.height(); ++y)
        for (int x = 0; x < masked.width(); ++x)
            worst = std::max(worst, channelDistance(masked.pixel(x, y), outlined.pixel(x, y)));
    // Softened edges computed in two ways may differ slightly. Four levels out of 255 allow for
    // that but not for an edge that is a pixel off.
    EXPECT_LE(worst, 4);
    // Drawn again, the masks are reused.
    scene(false);
    // The scene is built again from new views, so an unchanged count means that masks are found by
    // their shape and not by the view that first needed them.
    EXPECT_EQ(render::detail::ShapeMaskCache::shared().entryCount(), 3u);
}

// A subtree is culled by its frame only where an ancestor clips: a view off screen inside a
// non-clipping parent still draws a child that comes back on screen.
TEST(RendererTest, CullingDoesNotDropWhatComesBackOnScreen) {
    Ref<UIView> root = makeView({{0, 0}, {50, 50}});
    root->setClipsToBounds(true);
    Ref<UIView> offscreen = makeView({{200, 0}, {20, 20}}, kBlue);
    // In the root this child starts at 200 - 190 = 10 and spans 10 to 30 on both axes, although
    // its parent lies wholly to the right of the 50-point screen.
    Ref<UIView> returning = makeView({{-190, 10}, {20, 20}}, kRed);
    offscreen->addSubview(returning.get());
    root->addSubview(offscreen.get());
    EXPECT_EQ(renderOf(root.get()).pixel(20, 20), kRed);
    // Once the parent clips to its own 200 to 220, the child has nothing left to show, and the
    // subtree can be dropped without changing the picture.
    offscreen->setClipsToBounds(true);
    EXPECT_EQ(renderOf(root.get()).pixel(20, 20), kClear);
}

// The image is decoded at the size it covers on screen: an aspect-fill 800 x 600 photo in a
// 40 x 40-point view at 2x covers 107 x 80 pixels, which TurboJPEG reaches at 1/4 scale.
TEST(RendererTest, ImagesDecodeAtTheSizeTheyAreDrawn) {
    // Dividing by 4 keeps the red ramp in range: x runs to 799, so red runs to 199.
    const Bytes bytes = jpegOf(makePixels(800, 600, [](int x, int) { return rgb(x / 4, 90, 40); }));
    Ref<UIImage> image = imageOfBytes(bytes);
    Ref<UIView> root = makeView({{0, 0}, {40, 40}});
    Ref<UIImageView> view = UIImageView::alloc()->initWithFrame({{0, 0}, {40, 40}});
    view->setImage(image.get());
    view->setContentMode(UIViewContentModeScaleAspectFill);
    view->setClipsToBounds(true);
    root->addSubview(view.get());
    imageio::DecodedImageCache& cache = imageio::DecodedImageCache::shared();
    cache.removeAll();
    renderOf(root.get(), 2);
    const std::optional<imageio::ImageHeader> header = imageio::ImageHeader::read(bytes);
    ASSERT_TRUE(header);
    // The width comes from 800 x 80 / 600 = 107. At 1/8 scale the decode would be 100 x 75, short
    // of the 107 x 80 needed, so 1/4 is the smallest that will do.
    EXPECT_EQ(imageio::ImageDecoder::decodedSize(*header, {107, 80}),
              (imageio::PixelSize{200, 150}));
    // Aspect fill shows 80 of the 107 columns drawn: only those and a margin of 8 on each side
    // (96 drawn columns, 180 at the decode's scale) are decoded.
    EXPECT_EQ(cache.entryCount(), 1u);
    // The 80 columns on screen are about 150 of the decode's 200, which sets the lower bound. The
    // upper one is the 180 columns with margins, plus two for rounding. A whole decode would take
    // 200.
    EXPECT_GE(cache.usedBytes(), size_t(150 * 150 * 4));
    EXPECT_LE(cache.usedBytes(), size_t(182 * 150 * 4));
}

// A clipped view decodes only what it shows; what it shows is what a whole decode at the same
// scale would have shown (within JPEG's rounding at the edge of the part decoded).
TEST(RendererTest, AClippedImageDecodesOnlyWhatItShowsAndShowsTheSame) {
    // Compares a cropped decode with a whole one for two picture shapes and three content modes.
    // The modes place the visible part differently: in the middle, or against the bottom right
    // corner.
    struct Source {
        const char* name;
        int width, height;
    };
    struct Mode {
        const char* name;
        UIViewContentMode mode;
    };
    const Source sources[] = {{"landscape", 640, 480}, {"portrait", 296, 520}};
    const Mode modes[] = {{"aspect fill", UIViewContentModeScaleAspectFill},
                          {"centre", UIViewContentModeCenter},
                          {"bottom right", UIViewContentModeBottomRight}};
    for (const Source& source : sources) {
        // The channels change from pixel to pixel at different rates, so a crop that is off by a
        // single pixel gives a visibly different picture.
        const PixelBuffer stored = makePixels(source.width, source.height, [](int x, int y) {
            return rgb(uint32_t(x * 7 % 256), uint32_t(y * 5 % 256), uint32_t((x + y) % 256));
        });
        const Bytes bytes = jpegOf(stored);
        const std::optional<imageio::ImageHeader> header = imageio::ImageHeader::read(bytes);
        ASSERT_TRUE(header);
        for (const Mode& mode : modes) {
            SCOPED_TRACE(std::string(source.name) + ", " + mode.name);
            // The file and the reference go through exactly the same scene, so a difference can
            // come only from how the image was decoded.
            const auto shoot = [&](UIImage* image) {
                Ref<UIView> root = makeView({{0, 0}, {90, 160}});
                Ref<UIImageView> view = UIImageView::alloc()->initWithFrame({{0, 0}, {90, 160}});
                view->setImage(image);
                view->setContentMode(mode.mode);
                view->setClipsToBounds(true);
                root->addSubview(view.get());
                return renderOf(root.get(), 2);
            };
            imageio::DecodedImageCache& cache = imageio::DecodedImageCache::shared();
            cache.removeAll();
            // A scaled copy left over from an earlier case could be drawn in place of a new
            // decode, so this cache is emptied along with the decoded images.
            render::ScaledImageCache::shared().removeAll();
            Ref<UIImage> file = imageOfBytes(bytes);
            const PixelBuffer cropped = shoot(file.get());
            ASSERT_EQ(cache.entryCount(), 1u);
            // The reference: the whole picture decoded at the scale the crop was decoded at,
            // shown as an image of the same size in points.
            const CGRect placed = render::detail::ImagePlacement::rectForContentMode(
                mode.mode, {{0, 0}, {90, 160}}, file->size());
            // Rounds the two edges and subtracts, instead of rounding the size. Filling 90 x 160
            // with the landscape places it at x from -61.67 to 151.67; doubled and rounded that is
            // -123 to 303, or 426 pixels, where the width of 426.67 alone would round to 427.
            const imageio::PixelSize drawn{int(std::lround(CGRectGetMaxX(placed) * 2) -
                                               std::lround(CGRectGetMinX(placed) * 2)),
                                           int(std::lround(CGRectGetMaxY(placed) * 2) -
                                               std::lround(CGRectGetMinY(placed) * 2))};
            const imageio::PixelSize whole = imageio::ImageDecoder::decodedSize(*header, drawn);
            ASSERT_TRUE(whole.isPositive());
            // The visible share of the placed picture. The landscape fills as 213 x 160, of which
            // 90 x 160 is seen, about 0.42.
            const double shown = std::min(placed.size.width, 90.0) *
                                 std::min(placed.size.height, 160.0) /
                                 (placed.size.width * placed.size.height);
            // Memory is compared only where a good part of the picture is out of sight. The
            // portrait fills as 91 x 160 and shows 99 percent, so its crop with margins is
            // practically the whole.
            if (shown < 0.8) {
                EXPECT_LT(cache.usedBytes(), size_t(whole.width) * whole.height * 4 * 9 / 10);
            }
            // Decoded directly, without the cache, so the reference does not depend on what is
            // being tested.
            auto decoded = imageio::ImageDecoder::decode(bytes, *header, whole);
            ASSERT_TRUE(decoded);
            ASSERT_EQ(decoded->size(), whole);
            // The scale makes the smaller decode report the original's size in points. At 320 of
            // 640 pixels it is 0.5, and 320 / 0.5 = 640, so the content modes place both images
            // alike.
            Ref<UIImage> reference =
                UIImage::imageWithPixels(std::make_shared<const PixelBuffer>(std::move(*decoded)),
                                         double(whole.width) / source.width);
            const PixelBuffer expected = shoot(reference.get());
            ASSERT_EQ(cropped.size(), expected.size());
            int worst = 0, wx = 0, wy = 0;
            for (int y = 0; y < cropped.height(); ++y)
                for (int x = 0; x < cropped.width(); ++x) {
                    const int d = channelDistance(cropped.pixel(x, y), expected.pixel(x, y));
                    // Remembers where the largest difference lies, so that a failure names the
                    // pixel.
                    if (d > worst) worst = d, wx = x, wy = y;
                }
            EXPECT_LE(worst, 3) << wx << "," << wy << " " << hex(cropped.pixel(wx, wy)) << " vs "
                                << hex(expected.pixel(wx, wy)) << " whole " << whole.width << "x"
                                << whole.height;
        }
    }
}

// A picture drawn for the first time is drawn straight from its decode, and no upright copy is
// kept; drawn again, the copy is made and kept, and later frames copy it. Every frame shows the
// same pixels, whatever the image goes through: a cropped decode, a turn, a large or a small
// scale, translucency, a tint, a rounded clip (to within pixman's rounding, see `exact`).
TEST(RendererTest, TheFirstFrameDrawnFromTheDecodeEqualsTheFramesCopiedAfter) {
    // Neighbouring pixels differ strongly, so resampling along another path or from a shifted
    // origin would change the result.
    const auto noisy = [](int w, int h) {
        return makePixels(w, h, [](int x, int y) {
            const uint32_t v = uint32_t(x * 7 + y * 13 + ((x * y) % 17) * 5);
            return rgb(v & 0xFF, (v * 3) & 0xFF, (v * 5) & 0xFF);
        });
    };
    // Premultiplied: no channel above its alpha.
    const auto translucent =
        std::make_shared<const PixelBuffer>(makePixels(30, 20, [](int x, int y) {
            // Alpha runs from 40 to 243. The largest blue is 2 x 19 = 38 and green stays at 20,
            // both under the lowest alpha; red grows by 3 a column while alpha grows by 7.
            return uint32_t(40 + 7 * x) << 24 | uint32_t(3 * x) << 16 | 20u << 8 | uint32_t(2 * y);
        }));
    struct Case {
        const char* name;
        Ref<UIImage> image;
        CGRect frame;
        UIViewContentMode mode;
        double cornerRadius;
        bool tinted;
        // Pixman samples a turned picture, and one drawn through a mask, on other paths than a
        // plain copy, which round a little differently.
        bool exact = true;
    };
    const Bytes landscape = jpegOf(noisy(400, 300));
    const std::vector<Case> cases = {
        {"aspect fill, a cropped decode",
         imageOfBytes(landscape),
         {{0, 0}, {60, 100}},
         UIViewContentModeScaleAspectFill,
         0,
         false},
        {"enlarged, off the origin",
         imageOfBytes(jpegOf(noisy(40, 30))),
         {{7, 5}, {90, 70}},
         UIViewContentModeScaleToFill,
         0,
         false},
        {"shrunk below half (box filter)",
         imageOfBytes(landscape),
         {{3, 3}, {40, 30}},
         UIViewContentModeScaleToFill,
         0,
         false},
        {"turned by its orientation",
         UIImage::imageWithPixels(std::make_shared<const PixelBuffer>(noisy(50, 30)), 1,
                                  UIImageOrientationRight),
         {{10, 10}, {45, 75}},
         UIViewContentModeScaleToFill,
         0,
         false,
         false},
        {"translucent",
         UIImage::imageWithPixels(translucent, 1, UIImageOrientationUp),
         {{4, 6}, {75, 50}},
         UIViewContentModeScaleToFill,
         0,
         false},
        {"tinted template",
         UIImage::imageWithPixels(translucent, 1, UIImageOrientationUp),
         {{4, 6}, {75, 50}},
         UIViewContentModeScaleToFill,
         0,
         true},
        {"rounded icon",
         imageOfBytes(jpegOf(noisy(64, 64))),
         {{20, 20}, {60, 60}},
         UIViewContentModeScaleAspectFill,
         13.5,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.image);
        // A coloured background makes the translucent cases depend on correct blending, which
        // clear pixels would not show.
        Ref<UIView> root = makeView({{0, 0}, {100, 110}}, rgb(30, 60, 90));
        Ref<UIImageView> view = UIImageView::alloc()->initWithFrame(c.frame);
        // A template uses only the image's alpha, so the tinted case takes a different drawing
        // path from the translucent one although both share their pixels.
        view->setImage(
            c.tinted ? c.image->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate).get()
                     : c.image.get());
        // Set in every case, though only the template image takes its colour from it.
        view->setTintColor(colour(rgb(255, 149, 0)).get());
        view->setContentMode(c.mode);
        view->setClipsToBounds(true);
        if (c.cornerRadius > 0) view->layer()->setCornerRadius(c.cornerRadius);
        root->addSubview(view.get());
        render::ScaledImageCache& scaled = render::ScaledImageCache::shared();
        // Emptied for each case, because the translucent and the tinted cases share one pixel
        // buffer and the first frame has to find nothing kept.
        scaled.removeAll();
        // Three frames in a row, and their order is the point: the first draws from the decode,
        // the second makes and keeps the copy, the third uses it.
        const PixelBuffer first = renderOf(root.get(), 3);
        EXPECT_EQ(scaled.entryCount(), 0u) << "no copy kept for a picture drawn once";
        const PixelBuffer second = renderOf(root.get(), 3);
        EXPECT_EQ(scaled.entryCount(), 1u) << "drawn again, the copy is kept";
        // Taken after the second frame, so the one hit counted below belongs to the third.
        const uint64_t hits = scaled.hits();
        const PixelBuffer third = renderOf(root.get(), 3);
        EXPECT_EQ(scaled.hits(), hits + 1) << "and copied from then on";
        ASSERT_EQ(first.size(), second.size());
        int worst = 0;
        for (int y = 0; y < first.height(); ++y)
            for (int x = 0; x < first.width(); ++x)
                worst = std::max(worst, channelDistance(first.pixel(x, y), second.pixel(x, y)));
        EXPECT_LE(worst, c.exact ? 0 : 2);
        // Both of these frames come from the kept copy, so they must match byte for byte even in
        // the cases where the first frame may differ a little.
        EXPECT_EQ(std::memcmp(second.data(), third.data(), second.byteCount()), 0);
    }
}

// An opaque photo lands in the frame as its bytes where nothing else applies, and through Cairo
// where a clip, a group or the edge of the output does: either way the same pixels as the same
// picture drawn as a plain (not known opaque) bitmap.
TEST(RendererTest, AnOpaquePhotoDrawsAsTheSameBitmapDrawnThroughCairo) {
    const Bytes bytes = jpegOf(makePixels(90, 60, [](int x, int y) {
        return rgb(uint32_t(x * 2), uint32_t((x * y) % 251), uint32_t(y * 4));
    }));
    Ref<UIImage> photo = imageOfBytes(bytes);
    // Asked for at its full 90 x 60, so that the bitmap below holds the very pixels that the photo
    // is drawn from.
    std::shared_ptr<const PixelBuffer> decoded = photo->decodedPixels(90, 60);
    ASSERT_TRUE(decoded && decoded->size() == (imageio::PixelSize{90, 60}));
    // Same pixels, but without the knowledge that they are opaque, which keeps this image from
    // being copied directly.
    Ref<UIImage> bitmap = UIImage::imageWithPixels(decoded, 1, UIImageOrientationUp);
    struct Holder {
        const char* name;
        CGRect frame;
        bool clips;
        double cornerRadius, alpha;
        CGPoint imageAt;
    } holders[] = {
        {"in the open", {{0, 0}, {50, 40}}, false, 0, 1, {5, 7}},
        {"cut by a clipping parent", {{8, 4}, {20, 15}}, true, 0, 1, {-3, -2}},
        {"inside a rounded clip", {{4, 4}, {40, 30}}, true, 9, 1, {2, 3}},
        {"in a translucent group", {{0, 0}, {50, 40}}, false, 0, 0.6, {5, 7}},
        {"over the output's edge", {{0, 0}, {50, 40}}, false, 0, 1, {30, 25}},
    };
    for (const Holder& h : holders) {
        SCOPED_TRACE(h.name);
        PixelBuffer shots[2] = {PixelBuffer::allocate({1, 1}).value(),
                                PixelBuffer::allocate({1, 1}).value()};
        for (int i = 0; i < 2; ++i) {
            Ref<UIView> root = makeView({{0, 0}, {50, 40}}, rgb(200, 30, 60));
            Ref<UIView> holder = makeView(h.frame);
            holder->setClipsToBounds(h.clips);
            holder->layer()->setCornerRadius(h.cornerRadius);
            holder->setAlpha(h.alpha);
            // 30 x 20 points at scale 3 are exactly the 90 x 60 pixels of the image, so nothing is
            // resampled and the two drawings can be required to be identical.
            Ref<UIImageView> view = UIImageView::alloc()->initWithFrame({h.imageAt, {30, 20}});
            // The first shot uses the photo, the second the bitmap, with everything else alike.
            view->setImage(i == 0 ? photo.get() : bitmap.get());
            holder->addSubview(view.get());
            root->addSubview(holder.get());
            shots[i] = renderOf(root.get(), 3);
        }
        ASSERT_EQ(shots[0].size(), shots[1].size());
        EXPECT_EQ(std::memcmp(shots[0].data(), shots[1].data(), shots[0].byteCount()), 0);
    }
}

// Each orientation shows the stored pixels turned upright exactly as ImageIO turns them.
TEST(RendererTest, ImagesAreShownUpright) {
    // Red grows by 40 a column and green by 60 a row, so all 24 pixels differ and a wrong turn or
    // mirroring cannot pass unnoticed.
    const PixelBuffer stored =
        makePixels(6, 4, [](int x, int y) { return rgb(uint32_t(40 * x), uint32_t(60 * y), 200); });
    // Holds the same pixels as the stored buffer, in the shared form that an image takes.
    auto shared = std::make_shared<const PixelBuffer>(
        makePixels(6, 4, [&](int x, int y) { return stored.pixel(x, y); }));
    // UIKit numbers its orientations consecutively from Up to RightMirrored, so the loop covers
    // all eight: four turns, plain and mirrored.
    for (int64_t o = UIImageOrientationUp; o <= UIImageOrientationRightMirrored; ++o) {
        Ref<UIImage> image = UIImage::imageWithPixels(shared, 1, UIImageOrientation(o));
        ASSERT_TRUE(image);
        SCOPED_TRACE(image->exifOrientation());
        std::optional<PixelBuffer> expected =
            imageio::orientedUpright(stored, image->exifOrientation());
        ASSERT_TRUE(expected);
        // The view takes the image's own size, so at scale 1 one image pixel falls on one output
        // pixel and the comparison can be exact.
        Ref<UIImageView> view = UIImageView::alloc()->initWithImage(image.get());
        const PixelBuffer pixels = renderOf(view.get());
        // Quarter turns swap 6 x 4 to 4 x 6, so the sizes are compared before any pixel is read.
        ASSERT_EQ(pixels.size(), expected->size());
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
                ASSERT_EQ(pixels.pixel(x, y), expected->pixel(x, y)) << x << "," << y;
    }
}

TEST(RendererTest, TemplateImagesTakeTheTintColour) {
    // A bitmap drawn as a template: its alpha, in the tint.
    auto half = std::make_shared<const PixelBuffer>(
        makePixels(10, 10, [](int x, int) { return x < 5 ? kWhite : kClear; }));
    Ref<UIImage> image =
        UIImage::imageWithPixels(half)->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate);
    Ref<UIView> root = makeView({{0, 0}, {10, 10}});
    Ref<UIImageView> view = UIImageView::alloc()->initWithImage(image.get());
    root->addSubview(view.get());
    // Set on the root and not on the image view, which has to inherit it.
    root->setTintColor(colour(kRed).get());
    PixelBuffer pixels = renderOf(root.get());
    // Column 2 is in the opaque white half and becomes the pure tint; column 7 is in the clear
    // half and stays empty.
    EXPECT_EQ(pixels.pixel(2, 5), kRed);
    EXPECT_EQ(pixels.pixel(7, 5), kClear);
    // Without a tint anywhere up the tree it is the system blue.
    root->setTintColor(nullptr);
    // Resolved with the view's own traits, because the system blue differs between light and dark.
    CGColor blue = UIColor::systemBlueColor()->resolvedComponents(view->traitCollection());
    pixels = renderOf(root.get());
    // Checks the blue and the green byte. One level of slack covers the rounding from fractions to
    // bytes.
    EXPECT_NEAR(int((pixels.pixel(2, 5) >> 0) & 0xFF), int(std::lround(blue.blue * 255)), 1);
    EXPECT_NEAR(int((pixels.pixel(2, 5) >> 8) & 0xFF), int(std::lround(blue.green * 255)), 1);
}

TEST(RendererTest, LabelsTooWideAreTruncatedWithAnEllipsis) {
    Ref<UILabel> label = UILabel::alloc()->initWithFrame({{0, 0}, {80, 20}});
    const std::string text = "A wallpaper for every page of the home screen";
    label->setText(text);
    // Used directly, so that Pango can be asked whether it shortened the line, which pixels alone
    // would not tell.
    render::detail::LabelPainter painter;
    struct Row {
        const char* name;
        double width;
        NSLineBreakMode mode;
        bool ellipsized;
    } rows[] = {
        {"too wide, tail", 80, NSLineBreakByTruncatingTail, true},
        {"too wide, middle", 80, NSLineBreakByTruncatingMiddle, true},
        {"too wide, clipping", 80, NSLineBreakByClipping, false},
        {"fits", 1000, NSLineBreakByTruncatingTail, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        label->setLineBreakMode(row.mode);
        // The width is passed in and not read from the label, so one label serves both the narrow
        // and the wide rows.
        auto layout = painter.layoutLine(label.get(), text, row.width);
        EXPECT_EQ(bool(pango_layout_is_ellipsized(layout.get())), row.ellipsized);
        PangoRectangle logical{};
        pango_layout_get_extents(layout.get(), nullptr, &logical);
        if (row.ellipsized) {
            // Pango measures in units of 1/1024, so 80 points are 81,920 units. The clipping row
            // is left out, because a clipped line keeps its full width and is cut only when drawn.
            EXPECT_LE(logical.width, int(row.width * PANGO_SCALE));
        }
        EXPECT_EQ(pango_layout_get_line_count(layout.get()), 1) << "one line, never wrapped";
    }
    // Drawn, the truncated text ends with "…" inside the label: nothing outside its bounds.
    label->setLineBreakMode(NSLineBreakByTruncatingTail);
    label->setTextColor(colour(kBlack).get());
    // Wider than the label by 40 points, which gives text that spills over somewhere to show.
    Ref<UIView> root = makeView({{0, 0}, {120, 20}}, kWhite);
    root->addSubview(label.get());
    const PixelBuffer pixels = renderOf(root.get(), 2);
    size_t inkOutside = 0, inkInside = 0;
    // At scale 2 the label ends at pixel 160, which separates inside from outside.
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            if ((pixels.pixel(x, y) & 0xFF) < 128) ++(x < 160 ? inkInside : inkOutside);
    EXPECT_GT(inkInside, 50u);
    EXPECT_EQ(inkOutside, 0u);
    // The last few pixel columns inside the label hold the ellipsis's dots.
    size_t inkNearEnd = 0;
    // Looks at the last 10 points of the label. A line that stopped well short of the edge would
    // leave them empty.
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 140; x < 160; ++x)
            inkNearEnd += (pixels.pixel(x, y) & 0xFF) < 128 ? 1 : 0;
    EXPECT_GT(inkNearEnd, 0u);
}

TEST(RendererTest, LabelTextIsAlignedAndCentredVertically) {
    enum class Side { Left, Centre, Right };
    struct Row {
        const char* name;
        NSTextAlignment alignment;
        Side side; // where the ink sits
    } rows[] = {
        {"left", NSTextAlignmentLeft, Side::Left},
        {"natural is left", NSTextAlignmentNatural, Side::Left},
        {"centre", NSTextAlignmentCenter, Side::Centre},
        {"right", NSTextAlignmentRight, Side::Right},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // White and the same size as the label, so dark pixels are ink and their columns are
        // positions within the label.
        Ref<UIView> root = makeView({{0, 0}, {200, 60}}, kWhite);
        Ref<UILabel> label = UILabel::alloc()->initWithFrame({{0, 0}, {200, 60}});
        label->setText("Home");
        label->setTextColor(colour(kBlack).get());
        label->setTextAlignment(row.alignment);
        root->addSubview(label.get());
        const PixelBuffer pixels = renderOf(root.get());
        // Start values outside the 200 x 60 picture, so the first dark pixel replaces all four,
        // and maxX stays at -1 if there is none.
        int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x)
                if ((pixels.pixel(x, y) & 0xFF) < 128) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        // Stops here when nothing was drawn, since the checks below would otherwise compare the
        // start values.
        ASSERT_GE(maxX, 0) << "no text drawn";
        const double width = label->font()->sizeOfString("Home").width;
        switch (row.side) {
        case Side::Left:
            EXPECT_LE(minX, 3);
            break;
        case Side::Centre:
            // One is added to maxX to get the right edge of the last column, so the middle of the
            // ink is compared with the middle of the 200 points.
            EXPECT_NEAR((minX + maxX + 1) / 2.0, 100, 2);
            break;
        case Side::Right:
            EXPECT_GE(maxX, 196);
            break;
        }
        // Ink is a little narrower than the measured width, which includes the space at the sides
        // of the letters, hence the margin of 4.
        EXPECT_NEAR(maxX - minX + 1, width, 4);
        // The line box (ascender over descender) sits in the middle of the 60-point label: the
        // capital's top is one ascender's cap height above the baseline.
        UIFont* font = label->font();
        const double lineTop = (60 - font->lineHeight()) / 2;
        const double baseline = lineTop + font->ascender();
        // "Home" has no letter that goes below the baseline, so the bottom edge of the lowest ink
        // row is the baseline itself.
        EXPECT_NEAR(maxY + 1, baseline, 2) << "the baseline";
        EXPECT_GT(minY, lineTop - 1);
    }
}

// Lines are laid out once and kept: a label changed after a frame draws, in the next frame,
// exactly what a renderer that never saw it before draws (one on a new thread, whose cache of
// layouts is empty).
TEST(RendererTest, ALabelChangedBetweenFramesDrawsAsIfSeenForTheFirstTime) {
    Ref<UIView> root = makeView({{0, 0}, {120, 30}}, kWhite);
    Ref<UILabel> label = UILabel::alloc()->initWithFrame({{0, 5}, {120, 20}});
    label->setText("A wallpaper for every page");
    label->setTextColor(colour(kBlack).get());
    label->setLineBreakMode(NSLineBreakByTruncatingTail);
    root->addSubview(label.get());
    // Renders the same tree on a thread made for the purpose. Joining it before returning means
    // that the tree is never used by two threads at once and that the result is there to be read.
    const auto freshRender = [&] {
        std::optional<PixelBuffer> pixels;
        std::thread([&] { pixels = render::Renderer::renderView(root.get(), 2); }).join();
        return std::move(*pixels);
    };
    // The changes add up: each one acts on the label as the previous ones left it, so the
    // truncation rows depend on the longer text and the larger font set before them.
    struct Change {
        const char* name;
        std::function<void()> apply;
    } changes[] = {
        {"first frame", [] {}},
        {"other text", [&] { label->setText("Another page"); }},
        {"other font size", [&] { label->setFont(UIFont::systemFontOfSize(15).get()); }},
        {"longer text, truncated",
         [&] { label->setText("Every page of the home screen, each its own"); }},
        {"narrower, truncated sooner",
         [&] {
             // Changes nothing but the available width, so a layout kept for the text alone would
             // show the old, longer line.
             label->setFrame({{0, 5}, {70, 20}});
         }},
        {"truncated in the middle",
         [&] { label->setLineBreakMode(NSLineBreakByTruncatingMiddle); }},
        {"clipped, not truncated", [&] { label->setLineBreakMode(NSLineBreakByClipping); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        // Drawn first on this thread, which still holds the layouts of the frames before the
        // change. A property missing from what identifies a layout would bring back the old line
        // here.
        const PixelBuffer cached = renderOf(root.get(), 2);
        const PixelBuffer fresh = freshRender();
        ASSERT_EQ(cached.size(), fresh.size());
        EXPECT_EQ(std::memcmp(cached.data(), fresh.data(), cached.byteCount()), 0);
    }
}

// Rows of ink, top to bottom: each a run of pixel rows holding dark pixels.
int inkBands(const PixelBuffer& pixels) {
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < pixels.height(); ++y) {
        bool ink = false;
        // One dark pixel is enough to call the row inked, so the scan of the row stops there.
        for (int x = 0; x < pixels.width() && !ink; ++x)
            ink = (pixels.pixel(x, y) & 0xFF) < 128;
        // Counts a band at its first row only. Inked rows 3 to 9 and 14 to 20 give two bands,
        // while lines whose ink touched would count as one.
        if (ink && !inBand) ++bands;
        inBand = ink;
    }
    return bands;
}

TEST(RendererTest, LabelsShowAsManyLinesAsTheyAreAllowed) {
    struct Row {
        const char* name;
        int64_t numberOfLines;
        // A limit of 0 means no limit, as in UIKit, so all three lines of the text appear.
        int bands;
    } rows[] = {{"one line by default", 1, 1}, {"all lines", 0, 3}, {"two of three", 2, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<UIView> root = makeView({{0, 0}, {80, 90}}, kWhite);
        Ref<UILabel> label = UILabel::alloc()->initWithFrame({{0, 0}, {80, 90}});
        // Broken by explicit newlines and short enough for 80 points, so the number of lines does
        // not depend on wrapping.
        label->setText("Mail\nMaps\nMusic");
        label->setTextColor(colour(kBlack).get());
        label->setNumberOfLines(row.numberOfLines);
        root->addSubview(label.get());
        const PixelBuffer pixels = renderOf(root.get());
        EXPECT_EQ(inkBands(pixels), row.bands);
        // The block of lines is centred: the first line's ink starts in the top half of the
        // first line box, the last line's ends inside the last.
        int top = -1, bottom = -1;
        // Rows are visited from top to bottom, so the first dark pixel fixes the top and the last
        // one seen is the bottom.
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 80; ++x)
                if ((pixels.pixel(x, y) & 0xFF) < 128) {
                    if (top < 0) top = y;
                    bottom = y;
                }
        const double lineHeight = label->font()->lineHeight();
        // For a line height of 20, two lines would start at (90 - 40) / 2 = 25: the first box is
        // 25 to 45 and the last 45 to 65. The four checks hold the ink to those boxes.
        const double blockTop = (90 - lineHeight * row.bands) / 2;
        EXPECT_GE(top, blockTop);
        EXPECT_LT(top, blockTop + lineHeight / 2);
        EXPECT_GT(bottom, blockTop + lineHeight * (row.bands - 1));
        EXPECT_LT(bottom, blockTop + lineHeight * row.bands);
    }
}

// Answers differently from the views themselves for two tags and passes the rest through, so a
// pixel shows which source the renderer asked.
class FixedAlpha : public render::PresentationValues {
public:
    CGFloat alpha(UIView* view) const override { return view->tag() == 7 ? 0 : view->alpha(); }
    UIColor* backgroundColor(UIView* view) const override {
        return view->tag() == 8 ? UIColor::greenColor() : view->backgroundColor();
    }
};

TEST(RendererTest, PropertiesAreReadThroughThePresentationValues) {
    Ref<UIView> root = makeView({{0, 0}, {20, 10}});
    Ref<UIView> faded = makeView({{0, 0}, {10, 10}}, kRed);
    faded->setTag(7);
    Ref<UIView> recoloured = makeView({{10, 0}, {10, 10}}, kRed);
    recoloured->setTag(8);
    root->addSubview(faded.get());
    root->addSubview(recoloured.get());
    FixedAlpha values;
    // Built on an instance that carries the values, unlike the static renderView used elsewhere.
    // The values are declared before the renderer and outlive the call.
    std::optional<PixelBuffer> pixels = Renderer(values).render(root.get(), 1);
    ASSERT_TRUE(pixels);
    // The view itself still has an alpha of 1 and a red background, so a clear pixel proves that
    // the overridden alpha was used. The next check does the same for the colour.
    EXPECT_EQ(pixels->pixel(5, 5), kClear);
    EXPECT_EQ(pixels->pixel(15, 5), kGreen);
}

TEST(RendererTest, WritesAPngOrSaysWhyNot) {
    testsupport::TemporaryDirectory dir("render-test");
    Ref<UIView> root = makeView({{0, 0}, {8, 4}}, kBlue);
    std::string error;
    ASSERT_TRUE(Renderer::writePNG(root.get(), (dir / "shot.png").string(), 2, &error)) << error;
    EXPECT_TRUE(std::filesystem::is_regular_file((dir / "shot.png").string()));
    EXPECT_FALSE(
        Renderer::writePNG(root.get(), (dir / "missing/dir/shot.png").string(), 2, &error));
    // The message has to name the path, so that whoever reads it can tell which file could not be
    // written.
    EXPECT_NE(error.find("missing/dir/shot.png"), std::string::npos) << error;
    EXPECT_FALSE(Renderer::writePNG(nullptr, (dir / "nil.png").string(), 2, &error));
    // The missing root is noticed before the file is created, so a failed call leaves no empty
    // file behind.
    EXPECT_FALSE(std::filesystem::exists((dir / "nil.png").string()));
    // A FIFO in the path's place is refused at once, not waited on.
    ASSERT_EQ(::mkfifo((dir / "fifo.png").string().c_str(), 0644), 0);
    // Opening a FIFO for writing normally waits until someone reads from it. Nobody does here, so
    // without a check of the file's type the test would hang.
    EXPECT_FALSE(Renderer::writePNG(root.get(), (dir / "fifo.png").string(), 2, &error));
    EXPECT_NE(error.find("fifo.png"), std::string::npos) << error;
}

TEST(RendererTest, AScreenshotPngReadsBackAsTheSamePixelsAsCairosOwnPngOfThem) {
    // Screenshots were written by Cairo's PNG writer; the fast writer must read back the same.
    testsupport::TemporaryDirectory dir("render-test");
    // One picture is fully opaque and the other has clear and half-clear pixels, so files with and
    // without a use for alpha are both compared.
    for (const bool opaque : {true, false}) {
        SCOPED_TRACE(opaque ? "opaque" : "translucent");
        Ref<UIView> root = makeView({{0, 0}, {40, 30}}, opaque ? kBlue : kClear);
        Ref<UIView> inner = makeView({{5, 5}, {20, 12}}, kRed);
        // PNG stores colours that are not multiplied by alpha, so translucent pixels are converted
        // on writing and back on reading. Alpha 0.55 with rounded corners gives many values at
        // which a different rounding would show.
        inner->setAlpha(0.55);
        inner->layer()->setCornerRadius(5);
        root->addSubview(inner.get());
        std::optional<PixelBuffer> pixels = Renderer::renderView(root.get(), 3);
        ASSERT_TRUE(pixels);
        ASSERT_TRUE(PngFile::write(*pixels, (dir / "ours.png").string()));
        // The surface borrows the buffer's memory and does not copy it, so it is destroyed while
        // the pixels are still alive. Its format has the buffer's layout: premultiplied, one
        // native 32-bit word per pixel.
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            pixels->data(), CAIRO_FORMAT_ARGB32, pixels->width(), pixels->height(),
            pixels->stride());
        ASSERT_EQ(cairo_surface_write_to_png(surface, (dir / "cairo.png").string().c_str()),
                  CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(surface);
        // Both files go through the same reader, so a difference in the pixels can come only from
        // the writers.
        std::optional<PixelBuffer> ours = PngFile::read((dir / "ours.png").string());
        std::optional<PixelBuffer> cairos = PngFile::read((dir / "cairo.png").string());
        ASSERT_TRUE(ours);
        ASSERT_TRUE(cairos);
        ASSERT_EQ(ours->size(), cairos->size());
        EXPECT_EQ(std::memcmp(ours->data(), cairos->data(), ours->byteCount()), 0);
    }
}

} // namespace
