#include <render/ScaledImageCache.h>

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
