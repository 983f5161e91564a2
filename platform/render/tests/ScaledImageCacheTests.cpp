#include <render/ScaledImageCache.h>
#include <render/detail/CairoHandles.h>

#include "RenderFixtures.h"

#include <gtest/gtest.h>

namespace {

using imageio::PixelBuffer;
using imageio::PixelSize;
using render::ScaledImageCache;
using namespace render::test;

std::shared_ptr<const PixelBuffer> sharedPixels(int w, int h, uint32_t argb) {
    return std::make_shared<const PixelBuffer>(makePixels(w, h, [argb](int, int) { return argb; }));
}

TEST(ScaledImageCacheTest, MakesOnceAndHitsAfter) {
    ScaledImageCache cache(1 << 20);
    auto source = sharedPixels(40, 20, kRed);
    auto first = cache.findOrMake(source, 1, {20, 10});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), (PixelSize{20, 10}));
    EXPECT_EQ(first->pixel(10, 5), kRed);
    EXPECT_EQ(first->pixel(0, 0), kRed) << "edges are padded, not faded";
    auto second = cache.findOrMake(source, 1, {20, 10});
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(cache.hits(), 1u);
    EXPECT_EQ(cache.misses(), 1u);
    // Another size or orientation is another entry.
    EXPECT_NE(cache.findOrMake(source, 6, {10, 20}).get(), first.get());
    EXPECT_EQ(cache.entryCount(), 2u);
    EXPECT_EQ(cache.usedBytes(), size_t(2 * 20 * 10 * 4));
}

TEST(ScaledImageCacheTest, GivesTheSourceItselfWhenItAlreadyFits) {
    ScaledImageCache cache(1 << 20);
    auto source = sharedPixels(8, 8, kBlue);
    EXPECT_EQ(cache.findOrMake(source, 1, {8, 8}).get(), source.get());
    EXPECT_EQ(cache.entryCount(), 0u);
    EXPECT_FALSE(cache.findOrMake(nullptr, 1, {8, 8}));
    EXPECT_FALSE(cache.findOrMake(source, 1, {0, 8}));
}

TEST(ScaledImageCacheTest, EntriesDieWithTheirSource) {
    ScaledImageCache cache(1 << 20);
    auto source = sharedPixels(40, 40, kRed);
    auto scaled = cache.findOrMake(source, 1, {10, 10});
    source.reset();
    // A new buffer (which may take the freed one's address) is never answered from the stale
    // entry, and the stale entry is dropped when the new one goes in.
    auto replacement = sharedPixels(40, 40, kGreen);
    auto again = cache.findOrMake(replacement, 1, {10, 10});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pixel(5, 5), kGreen);
    EXPECT_EQ(cache.entryCount(), 1u);
    EXPECT_EQ(scaled->pixel(5, 5), kRed) << "a buffer handed out stays valid";
}

TEST(ScaledImageCacheTest, CopiesOfFreedSourcesGoBeforeLiveOnes) {
    ScaledImageCache cache(2 * 10 * 10 * 4);
    auto older = sharedPixels(20, 20, kRed);
    auto freed = sharedPixels(20, 20, kGreen);
    cache.findOrMake(older, 1, {10, 10});
    cache.findOrMake(freed, 1, {10, 10});
    freed.reset(); // its copy is the most recently used, and stale
    auto newer = sharedPixels(20, 20, kBlue);
    cache.findOrMake(newer, 1, {10, 10});
    EXPECT_EQ(cache.entryCount(), 2u);
    const uint64_t hits = cache.hits();
    cache.findOrMake(older, 1, {10, 10});
    EXPECT_EQ(cache.hits(), hits + 1) << "the least recently used live copy is kept";
}

TEST(ScaledImageCacheTest, StaysWithinItsBudget) {
    ScaledImageCache cache(3 * 10 * 10 * 4);
    std::vector<std::shared_ptr<const PixelBuffer>> sources;
    for (int i = 0; i < 5; ++i) {
        sources.push_back(sharedPixels(20, 20, kRed));
        cache.findOrMake(sources.back(), 1, {10, 10});
        EXPECT_LE(cache.usedBytes(), cache.budgetBytes());
    }
    EXPECT_EQ(cache.entryCount(), 3u);
    // The most recent are kept.
    const uint64_t hits = cache.hits();
    cache.findOrMake(sources[4], 1, {10, 10});
    EXPECT_EQ(cache.hits(), hits + 1);
    // Too large for the budget: made and handed out, not kept.
    auto big = cache.findOrMake(sources[0], 1, {40, 40});
    ASSERT_TRUE(big);
    EXPECT_EQ(cache.entryCount(), 3u);
    cache.removeAll();
    EXPECT_EQ(cache.usedBytes(), 0u);
}

TEST(ScaledImageCacheTest, ResamplesUprightWithoutFadingEdges) {
    // A 4 x 2 buffer, left half red and right half blue, turned 90 degrees clockwise (EXIF 6) and
    // doubled: the red half ends up on top.
    const PixelBuffer source = makePixels(4, 2, [](int x, int) { return x < 2 ? kRed : kBlue; });
    std::optional<PixelBuffer> turned = ScaledImageCache::resample(source, 6, {4, 8});
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->pixel(0, 0), kRed);
    EXPECT_EQ(turned->pixel(3, 1), kRed);
    EXPECT_EQ(turned->pixel(0, 7), kBlue);
    EXPECT_EQ(turned->pixel(3, 6), kBlue);
    // Shrinking by more than half keeps a flat image flat.
    const PixelBuffer grey = makePixels(64, 64, [](int, int) { return rgb(128, 128, 128); });
    std::optional<PixelBuffer> small = ScaledImageCache::resample(grey, 1, {5, 5});
    ASSERT_TRUE(small);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_TRUE(near(small->pixel(x, y), rgb(128, 128, 128), 1));
}

} // namespace

// A copy asked for once is not made: the caller draws the source through the same pattern. The
// second ask makes and keeps it; a new buffer in a freed one's place starts over.
TEST(ScaledImageCacheTest, MakesACopyOnlyWhenItIsAskedForASecondTime) {
    ScaledImageCache cache(1 << 20);
    auto source = sharedPixels(40, 20, kRed);
    EXPECT_FALSE(cache.findOrMakeIfSeen(source, 1, {20, 10}));
    EXPECT_EQ(cache.entryCount(), 0u);
    auto made = cache.findOrMakeIfSeen(source, 1, {20, 10});
    ASSERT_TRUE(made);
    EXPECT_EQ(made->pixel(10, 5), kRed);
    EXPECT_EQ(cache.findOrMakeIfSeen(source, 1, {20, 10}).get(), made.get());
    EXPECT_EQ(cache.entryCount(), 1u);
    // What fits already is the source itself, asked for once or not.
    auto fits = sharedPixels(8, 8, kBlue);
    EXPECT_EQ(cache.findOrMakeIfSeen(fits, 1, {8, 8}).get(), fits.get());

    auto once = sharedPixels(30, 30, kRed);
    EXPECT_FALSE(cache.findOrMakeIfSeen(once, 1, {10, 10}));
    once.reset();
    auto replacement = sharedPixels(30, 30, kGreen);
    EXPECT_FALSE(cache.findOrMakeIfSeen(replacement, 1, {10, 10}))
        << "a sighting of a freed buffer is not this one's";
    EXPECT_EQ(cache.findOrMakeIfSeen(replacement, 1, {10, 10})->pixel(5, 5), kGreen);
}

// The pattern drawn in place of a copy shows the copy's pixels where it is painted.
TEST(ScaledImageCacheTest, TheResampledPatternPaintsWhatTheCopyHolds) {
    auto source = std::make_shared<const PixelBuffer>(makePixels(37, 23, [](int x, int y) {
        return 0xFF000000u | uint32_t(x * 6) << 16 | uint32_t(y * 11) << 8 | 90u;
    }));
    const ScaledImageCache::Crop crop{{37, 23}, {0, 0, 37, 23}, 3.5, 2, 30, 18};
    for (const auto& [orientation, size] :
         {std::pair{1, PixelSize{61, 40}}, std::pair{1, PixelSize{12, 7}}}) {
        SCOPED_TRACE(size.width);
        std::optional<PixelBuffer> copy =
            ScaledImageCache::resample(*source, orientation, size, crop);
        ASSERT_TRUE(copy);
        std::optional<PixelBuffer> target =
            PixelBuffer::allocate({size.width + 9, size.height + 5});
        ASSERT_TRUE(target);
        target->fill(0xFF102030);
        {
            render::detail::SurfaceHandle surface = render::detail::surfaceOver(*target);
            render::detail::ContextHandle cr(cairo_create(surface.get()));
            render::detail::PatternHandle pattern(
                ScaledImageCache::resampledPattern(source, orientation, size, crop, 9, 5));
            ASSERT_TRUE(pattern);
            cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
            cairo_set_source(cr.get(), pattern.get());
            cairo_rectangle(cr.get(), 9, 5, size.width, size.height);
            cairo_fill(cr.get());
        }
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                ASSERT_EQ(target->pixel(x + 9, y + 5), copy->pixel(x, y)) << x << "," << y;
        EXPECT_EQ(target->pixel(3, 2), 0xFF102030u) << "nothing outside it";
    }
}
