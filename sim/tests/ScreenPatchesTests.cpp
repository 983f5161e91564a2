// What serve streams of a frame: the rectangle that changed, and PNG bands that add up to it
// exactly; and the watch that keeps the panel in step with its folders.
#include "sim/DirectoryWatch.h"
#include "sim/ScreenPatches.h"
#include "sim/tests/TemporaryDirectory.h"

#include <render/PngFile.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>

namespace lumsim {
namespace {

using imageio::PixelBuffer;

// A frame whose every pixel is its own opaque colour.
PixelBuffer patterned(int width, int height) {
    PixelBuffer frame = *PixelBuffer::allocate({width, height});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.setPixel(x, y, 0xFF000000u | uint32_t(x * 2654435761u + y * 40503u) >> 8);
    return frame;
}

PixelBuffer copyOf(const PixelBuffer& frame) {
    PixelBuffer copy = *PixelBuffer::allocate(frame.size());
    std::memcpy(copy.data(), frame.data(), frame.byteCount());
    return copy;
}

TEST(ScreenPatchesTest, TheChangedRectangleIsTheSmallestHoldingEveryChange) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> changed; // pixels given another colour
        std::optional<ScreenPatches::Rect> rect;
    };
    const std::vector<Case> cases = {
        {"nothing changed", {}, std::nullopt},
        {"one pixel", {{7, 5}}, ScreenPatches::Rect{7, 5, 1, 1}},
        {"the first and the last pixel", {{0, 0}, {39, 29}}, ScreenPatches::Rect{0, 0, 40, 30}},
        {"two pixels far apart", {{30, 2}, {4, 20}}, ScreenPatches::Rect{4, 2, 27, 19}},
        {"a row", {{0, 12}, {39, 12}}, ScreenPatches::Rect{0, 12, 40, 1}},
        {"the right edge only, low rows first", {{39, 25}, {39, 3}},
         ScreenPatches::Rect{39, 3, 1, 23}},
    };
    const PixelBuffer before = patterned(40, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBuffer after = copyOf(before);
        for (auto [x, y] : c.changed)
            after.setPixel(x, y, ~before.pixel(x, y) | 0xFF000000u);
        EXPECT_EQ(ScreenPatches::changedRect(before, after), c.rect);
    }
    EXPECT_EQ(ScreenPatches::changedRect(before, patterned(30, 40)),
              (ScreenPatches::Rect{0, 0, 30, 40}))
        << "another size is another screen";
}

TEST(ScreenPatchesTest, TheBandsAreTheRectanglesPixelsExactlyAndAddUpToIt) {
    testing::TemporaryDirectory dir("screen-patches");
    const PixelBuffer frame = patterned(50, 600);
    const std::vector<ScreenPatches::Rect> rects = {
        {3, 10, 40, 590}, // three bands, the last one short
        {0, 0, 50, 256},  // exactly one band
        {49, 599, 1, 1},  // one pixel
    };
    for (const ScreenPatches::Rect& rect : rects) {
        SCOPED_TRACE(::testing::Message() << rect.x << "," << rect.y << " " << rect.width << "x"
                                        << rect.height);
        const std::vector<ScreenPatches::Patch> patches = ScreenPatches::encode(frame, rect);
        ASSERT_EQ(patches.size(), size_t((rect.height + ScreenPatches::kBandRows - 1) /
                                         ScreenPatches::kBandRows));
        int nextRow = rect.y;
        for (const ScreenPatches::Patch& patch : patches) {
            const std::filesystem::path file = dir / "band.png";
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(patch.png.data()), std::streamsize(patch.png.size()));
            std::optional<PixelBuffer> band = render::PngFile::read(file.string());
            ASSERT_TRUE(band);
            EXPECT_EQ(patch.x, rect.x);
            EXPECT_EQ(patch.y, nextRow) << "bands follow each other, top to bottom";
            EXPECT_EQ(band->width(), rect.width);
            EXPECT_LE(band->height(), ScreenPatches::kBandRows);
            for (int y = 0; y < band->height(); ++y)
                ASSERT_EQ(std::memcmp(band->row(y), frame.row(patch.y + y) + size_t(rect.x) * 4,
                                      size_t(rect.width) * 4),
                          0)
                    << "row " << patch.y + y;
            nextRow += band->height();
        }
        EXPECT_EQ(nextRow, rect.y + rect.height) << "the bands cover the rectangle";
    }
}

TEST(ScreenPatchesTest, PixelsAreReadOnlyWhenTheFileHoldsExactlyTheFrame) {
    testing::TemporaryDirectory dir("screen-patches");
    const PixelBuffer frame = patterned(8, 4);
    const auto write = [&](const char* name, size_t bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(frame.data()), std::streamsize(bytes));
        return dir / name;
    };
    std::optional<PixelBuffer> read = ScreenPatches::readPixels(write("whole", frame.byteCount()), 8, 4);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::memcmp(read->data(), frame.data(), frame.byteCount()), 0);
    EXPECT_FALSE(ScreenPatches::readPixels(write("short", frame.byteCount() - 1), 8, 4));
    EXPECT_FALSE(ScreenPatches::readPixels(dir / "whole", 8, 3)) << "more bytes than the size";
    EXPECT_FALSE(ScreenPatches::readPixels(dir / "missing", 8, 4));
    EXPECT_FALSE(ScreenPatches::readPixels(dir / "whole", 0, 4));
    EXPECT_FALSE(ScreenPatches::readPixels(dir.path(), 8, 4)) << "a folder";
}

TEST(DirectoryWatchTest, AFileWrittenOrRenamedIntoAWatchedFolderIsReported) {
    testing::TemporaryDirectory dir("watch");
    std::filesystem::create_directories(dir / "watched");
    std::filesystem::create_directories(dir / "other");
    std::mutex mutex;
    std::condition_variable called;
    int calls = 0;
    const auto waitForCall = [&](int count) {
        std::unique_lock lock(mutex);
        return called.wait_for(lock, std::chrono::seconds(10), [&] { return calls >= count; });
    };
    {
        DirectoryWatch watch({dir / "watched", dir / "missing"}, [&] {
            std::lock_guard lock(mutex);
            ++calls;
            called.notify_all();
        });
        std::ofstream(dir / "other" / "a") << "not watched";
        std::ofstream(dir / "watched" / "b") << "written";
        ASSERT_TRUE(waitForCall(1));
        // As the settings store writes: a temporary file renamed into place.
        std::ofstream(dir / "other" / "c.tmp") << "renamed";
        std::filesystem::rename(dir / "other" / "c.tmp", dir / "watched" / "c");
        ASSERT_TRUE(waitForCall(2));
        std::filesystem::remove(dir / "watched" / "b");
        ASSERT_TRUE(waitForCall(3));
    }
    // Once the watch is gone nothing calls.
    const int before = calls;
    std::ofstream(dir / "watched" / "d") << "late";
    std::this_thread::sleep_for(2 * DirectoryWatch::kSettleTime);
    EXPECT_EQ(calls, before);
}

} // namespace
} // namespace lumsim
