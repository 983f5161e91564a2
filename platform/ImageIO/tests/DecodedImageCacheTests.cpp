#include "TestImages.h"

#include <ImageIO/DecodedImageCache.h>
#include <ImageIO/ImageDecoder.h>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace imageio {
namespace {

using test::Bytes;

// Buffers of a given size with one pixel telling them apart.
PixelBuffer tagged(PixelSize size, uint32_t tag) {
    auto buffer = PixelBuffer::allocate(size);
    EXPECT_TRUE(buffer.has_value());
    buffer->fill(tag);
    return std::move(*buffer);
}

ImageDigest digestOf(uint64_t n) {
    return ImageDigest(n, ~n);
}

class DecodedImageCacheTest : public ::testing::Test {
protected:
    const Bytes jpeg = test::encodeJpeg(test::gradientRgb(400, 300), 400, 300);
    const ImageHeader header = *ImageHeader::read(jpeg);
    const ImageDigest digest = ImageDigest::of(jpeg);
};

TEST_F(DecodedImageCacheTest, SameBytesAndSizeHitOtherSizesMiss) {
    DecodedImageCache cache(64 * 1024 * 1024);
    EXPECT_FALSE(cache.contains(digest, {50, 38}));
    const auto first = cache.findOrDecode(jpeg, digest, header, {50, 38});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), (PixelSize{50, 38}));
    EXPECT_EQ(cache.misses(), 1u);
    EXPECT_EQ(cache.hits(), 0u);
    // Asking whether it holds an entry counts nothing.
    EXPECT_TRUE(cache.contains(digest, {50, 38}));
    EXPECT_TRUE(cache.contains(digest, {50, 38}, {0, 0, 50, 38})) << "the whole image";
    EXPECT_FALSE(cache.contains(digest, {50, 38}, {0, 0, 25, 38}));
    EXPECT_FALSE(cache.contains(digest, {100, 75}));
    EXPECT_EQ(cache.misses(), 1u);
    EXPECT_EQ(cache.hits(), 0u);

    // The same content in another buffer has the same digest and hits.
    const Bytes copy = jpeg;
    const auto again = cache.findOrDecode(copy, ImageDigest::of(copy), header, {50, 38});
    EXPECT_EQ(again, first);
    EXPECT_EQ(cache.hits(), 1u);

    // A request that decodes to the same size is the same entry.
    EXPECT_EQ(cache.findOrDecode(jpeg, digest, header, {20, 20}), first);
    EXPECT_EQ(cache.hits(), 2u);

    // Another size is another entry.
    const auto full = cache.findOrDecode(jpeg, digest, header, {});
    ASSERT_NE(full, nullptr);
    EXPECT_NE(full, first);
    EXPECT_EQ(full->size(), (PixelSize{400, 300}));
    EXPECT_EQ(cache.misses(), 2u);
    EXPECT_EQ(cache.entryCount(), 2u);
    EXPECT_EQ(cache.usedBytes(), first->byteCount() + full->byteCount());

    // Other bytes of the same size miss.
    Bytes other = test::encodeJpeg(test::quadrantsRgb(400, 300), 400, 300);
    const auto otherPixels = cache.findOrDecode(other, ImageDigest::of(other), header, {50, 38});
    ASSERT_NE(otherPixels, nullptr);
    EXPECT_NE(otherPixels, first);
    EXPECT_EQ(cache.misses(), 3u);
}

TEST_F(DecodedImageCacheTest, UndecodableBytesAreNotCached) {
    DecodedImageCache cache(1024 * 1024);
    // Ends after the frame header: no scan, nothing to show.
    const Bytes cut(jpeg.begin(), jpeg.begin() + ptrdiff_t(test::endOfFrameHeader(jpeg)));
    EXPECT_EQ(cache.findOrDecode(cut, ImageDigest::of(cut), header, {}), nullptr);
    EXPECT_EQ(cache.entryCount(), 0u);
    EXPECT_EQ(cache.usedBytes(), 0u);
}

TEST(DecodedImageCache, EvictsLeastRecentlyUsedByBytes) {
    const PixelSize small{10, 10}; // 400 bytes
    DecodedImageCache cache(3 * 400);
    cache.insert(digestOf(1), tagged(small, 1));
    cache.insert(digestOf(2), tagged(small, 2));
    cache.insert(digestOf(3), tagged(small, 3));
    EXPECT_EQ(cache.usedBytes(), 1200u);
    ASSERT_NE(cache.find(digestOf(1), small), nullptr); // 1 is now the most recent

    const auto keptOut = cache.find(digestOf(2), small); // held by us, then evicted
    cache.find(digestOf(1), small);
    cache.find(digestOf(3), small);
    cache.insert(digestOf(4), tagged(small, 4));
    EXPECT_EQ(cache.find(digestOf(2), small), nullptr);
    EXPECT_NE(cache.find(digestOf(1), small), nullptr);
    EXPECT_NE(cache.find(digestOf(3), small), nullptr);
    EXPECT_NE(cache.find(digestOf(4), small), nullptr);
    EXPECT_EQ(cache.usedBytes(), 1200u);
    // An evicted buffer stays valid for whoever holds it.
    ASSERT_NE(keptOut, nullptr);
    EXPECT_EQ(keptOut->pixel(9, 9), 2u);

    // One large entry pushes out as many small ones as it needs, oldest first.
    cache.insert(digestOf(5), tagged({10, 20}, 5)); // 800 bytes
    EXPECT_EQ(cache.entryCount(), 2u);
    EXPECT_NE(cache.find(digestOf(4), small), nullptr);
    EXPECT_EQ(cache.usedBytes(), 1200u);
}

TEST(DecodedImageCache, InsertKeepsTheFirstEntryAndRefusesWhatCannotFit) {
    DecodedImageCache cache(1000);
    const auto first = cache.insert(digestOf(1), tagged({5, 5}, 0xAA));
    const auto second = cache.insert(digestOf(1), tagged({5, 5}, 0xBB));
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->pixel(0, 0), 0xAAu);
    EXPECT_EQ(cache.usedBytes(), 100u);

    // Larger than the whole budget: handed back, not kept, nothing else evicted.
    const auto huge = cache.insert(digestOf(2), tagged({20, 20}, 0xCC)); // 1600 bytes
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->pixel(19, 19), 0xCCu);
    EXPECT_EQ(cache.find(digestOf(2), {20, 20}), nullptr);
    EXPECT_EQ(cache.find(digestOf(1), {5, 5}), first);
    EXPECT_EQ(cache.usedBytes(), 100u);

    cache.removeAll();
    EXPECT_EQ(cache.entryCount(), 0u);
    EXPECT_EQ(cache.usedBytes(), 0u);
    EXPECT_EQ(first->pixel(4, 4), 0xAAu);
}

TEST(DecodedImageCache, BudgetIsNeverExceededUnderRandomUse) {
    const size_t budget = 50'000;
    DecodedImageCache cache(budget);
    std::mt19937 random(7);
    size_t inserted = 0;
    for (int i = 0; i < 2000; ++i) {
        const PixelSize size{1 + int(random() % 60), 1 + int(random() % 60)};
        const uint64_t id = random() % 40;
        if (random() % 3 == 0) {
            cache.find(digestOf(id), size);
        } else {
            const auto kept = cache.insert(digestOf(id), tagged(size, uint32_t(id)));
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(kept->size(), size);
            EXPECT_EQ(kept->pixel(0, 0), uint32_t(id));
            ++inserted;
        }
        ASSERT_LE(cache.usedBytes(), budget);
    }
    EXPECT_GT(cache.entryCount(), 1u);
    EXPECT_LT(cache.entryCount(), inserted);
}

TEST_F(DecodedImageCacheTest, ConcurrentUseKeepsCountsAndBudget) {
    // Room for a few of the 16 keys, so that threads keep evicting each other's entries.
    const size_t budget = 3 * 400 * 300 * 4;
    DecodedImageCache cache(budget);
    constexpr int kThreads = 8, kRounds = 40;
    std::atomic<int> failures{0};
    std::atomic<uint64_t> lookups{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                const int k = (t * 7 + i) % 16;
                if (k < 4) {
                    // Full-size decodes of the real image under four different names.
                    auto pixels = cache.findOrDecode(jpeg, digestOf(uint64_t(k)), header, {});
                    ++lookups;
                    if (!pixels || pixels->size() != header.size()) ++failures;
                } else {
                    auto pixels =
                        cache.insert(digestOf(uint64_t(k)), tagged({64, 64}, uint32_t(k)));
                    if (pixels->pixel(63, 63) != uint32_t(k)) ++failures;
                }
                if (cache.usedBytes() > budget) ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(cache.hits() + cache.misses(), lookups.load());
    EXPECT_GT(cache.hits(), 0u);
    EXPECT_LE(cache.usedBytes(), budget);
}

} // namespace
} // namespace imageio
