#include <render/ScaledImageCache.h>
#include <render/detail/FramePixels.h>
#include <render/detail/ImagePainter.h>

#include "RenderFixtures.h"

#include <ImageIO/DecodedImageCache.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace render::test;
using imageio::PixelBuffer;
using render::detail::FramePixels;
using Request = render::detail::ImagePainter::PixelRequest;

void coldCaches() {
    imageio::DecodedImageCache::shared().removeAll();
    render::ScaledImageCache::shared().removeAll();
}

// A picture with detail everywhere, so that a wrong scale, crop or turn shows.
Ref<UIImage> photo(int width, int height) {
    return imageOfBytes(jpegOf(makePixels(width, height, [](int x, int y) {
        return rgb(uint32_t(x * 7 % 256), uint32_t(y * 5 % 256), uint32_t((x + y) % 256));
    })));
}

// Every kind of request made together gives what each gives made alone, and each once; pixels
// that an image holds already are left to painting, which only scales them.
TEST(FramePixelsTest, MakesWhatEachRequestMakesAloneOnceEach) {
    Ref<UIImage> landscape = photo(120, 80);
    Ref<UIImage> portrait = photo(90, 150);
    Ref<UIImage> pixels = UIImage::imageWithPixels(std::make_shared<const PixelBuffer>(
        makePixels(50, 50, [](int x, int y) { return rgb(uint32_t(x * 5), uint32_t(y * 5), 9); })));
    Ref<UIImage> made = UIImage::imageWithPixelsMadeBy({40, 30}, 1, [] {
        return std::make_shared<const PixelBuffer>(makePixels(
            40, 30, [](int x, int y) { return rgb(uint32_t(x * 6), 40, uint32_t(y * 8)); }));
    });
    struct Row {
        const char* name;
        Request request;
        bool ahead;
    } rows[] = {
        {"whole, scaled down", {landscape.get(), {60, 40}, {}, true}, true},
        {"a part shown through a clip",
         {landscape.get(), {90, 60}, CGRect{{10, 0}, {50, 60}}, true},
         true},
        {"sampled through a transform", {portrait.get(), {45, 75}, {}, false}, true},
        {"pixels made in code, scaled", {pixels.get(), {25, 25}, {}, true}, false},
        {"pixels made on first use", {made.get(), {80, 60}, {}, true}, true},
    };
    std::vector<Request> requests;
    for (const Row& row : rows)
        requests.push_back(row.request);
    requests.push_back(rows[0].request); // asked twice in one frame

    coldCaches();
    FramePixels frame;
    frame.fetchAll(requests);
    EXPECT_EQ(frame.count(), 4u);
    // The three decodes of the two photos, no more.
    EXPECT_EQ(imageio::DecodedImageCache::shared().entryCount(), 3u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::shared_ptr<const PixelBuffer>* fetched = frame.find(row.request);
        if (!row.ahead) {
            EXPECT_EQ(fetched, nullptr);
            continue;
        }
        ASSERT_TRUE(fetched && *fetched);
        coldCaches();
        const std::shared_ptr<const PixelBuffer> alone =
            render::detail::ImagePainter::fetch(row.request);
        ASSERT_TRUE(alone);
        EXPECT_TRUE(samePixels(**fetched, *alone));
    }
    EXPECT_EQ(frame.find({landscape.get(), {61, 40}, {}, true}), nullptr) << "never asked";
}

// What painting serves as quickly by itself is left to it: pixels decoded already, a request
// alone, and what would take the frame over its budget.
TEST(FramePixelsTest, LeavesToPaintingWhatIsNoWorkOrTooMuch) {
    Ref<UIImage> a = photo(120, 80);
    Ref<UIImage> b = photo(100, 100);
    Ref<UIImage> c = photo(80, 120);
    coldCaches();
    const Request decoded{a.get(), {60, 40}, {}, true};
    ASSERT_TRUE(render::detail::ImagePainter::fetch(decoded));

    FramePixels alone;
    alone.fetchAll({decoded, {b.get(), {50, 50}, {}, true}});
    EXPECT_EQ(alone.count(), 0u) << "one to decode is decoded as it is painted";

    // 4,200 pixels square at four bytes a pixel is past the budget on its own.
    const Request huge{c.get(), {4200, 4200}, {}, true};
    ASSERT_GT(huge.byteCount(), FramePixels::kMaxBytes);
    FramePixels frame;
    frame.fetchAll({decoded, huge, {b.get(), {50, 50}, {}, true}, {c.get(), {40, 60}, {}, true}});
    EXPECT_EQ(frame.count(), 2u);
    EXPECT_EQ(frame.find(decoded), nullptr);
    EXPECT_EQ(frame.find(huge), nullptr);
    EXPECT_NE(frame.find({c.get(), {40, 60}, {}, true}), nullptr);
}

// The images of a frame are made side by side: each maker here waits until all of them have
// started, which they only can when they run at once.
TEST(FramePixelsTest, MakesThePixelsSideBySide) {
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores < 2) GTEST_SKIP() << "one core: nothing runs side by side";
    const unsigned count = std::min(cores, 4u);
    std::mutex mutex;
    std::condition_variable arrived;
    unsigned started = 0, metAll = 0;
    std::vector<Ref<UIImage>> images;
    std::vector<Request> requests;
    for (unsigned i = 0; i < count; ++i) {
        images.push_back(UIImage::imageWithPixelsMadeBy({8, 8}, 1, [&] {
            std::unique_lock lock(mutex);
            ++started;
            arrived.notify_all();
            if (arrived.wait_for(lock, std::chrono::seconds(10), [&] { return started == count; }))
                ++metAll;
            return std::make_shared<const PixelBuffer>(
                makePixels(8, 8, [](int, int) { return kRed; }));
        }));
        requests.push_back({images.back().get(), {16, 16}, {}, true});
    }
    FramePixels frame;
    frame.fetchAll(requests);
    EXPECT_EQ(frame.count(), count);
    EXPECT_EQ(metAll, count);
}

} // namespace
