// What serve streams of a frame: a changed part pasted over the frame it holds; and the watch
// that keeps the panel in step with its folders.
#include "DirectoryWatch.h"
#include "ScreenPatches.h"

#include <testing/TemporaryDirectory.h>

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
    // The shift binds tighter than the OR, so the top 24 bits of the 32-bit sum become the colour
    // and the alpha stays 0xFF: pixel (1, 0) is 0x9E3779B1 >> 8, which gives 0xFF9E3779.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.setPixel(x, y, 0xFF000000u | uint32_t(x * 2654435761u + y * 40503u) >> 8);
    return frame;
}

// A snapshot with storage of its own, so a later paste into `frame` cannot also change what the
// test compares against.
PixelBuffer copyOf(const PixelBuffer& frame) {
    PixelBuffer copy = *PixelBuffer::allocate(frame.size());
    std::memcpy(copy.data(), frame.data(), frame.byteCount());
    return copy;
}

TEST(ScreenPatchesTest, APasteChangesTheFrameInPlaceOnlyWhenNobodyElseHoldsIt) {
    PixelBuffer part = *PixelBuffer::allocate({3, 2});
    part.fill(0xFFABCDEFu);
    PixelBuffer dot = *PixelBuffer::allocate({1, 1});
    dot.fill(0xFF123456u);
    // The buffer is created non-const and only viewed through a const pointer, which is what makes
    // a write in place legal C++. A raw pointer such as `alone` adds no owner, so at the first
    // paste the count is still one.
    std::shared_ptr<const PixelBuffer> frame = std::make_shared<PixelBuffer>(patterned(10, 8));
    const PixelBuffer before = copyOf(*frame);
    const PixelBuffer* alone = frame.get();
    ASSERT_TRUE(ScreenPatches::paste(frame, part, 6, 5));
    EXPECT_EQ(frame.get(), alone) << "in place";

    // A second owner raises the count to two, so the next paste has to put its result into a new
    // buffer and point `frame` at it.
    const std::shared_ptr<const PixelBuffer> held = frame;
    const PixelBuffer pasted = copyOf(*frame);
    ASSERT_TRUE(ScreenPatches::paste(frame, dot, 0, 0));
    EXPECT_NE(frame.get(), held.get()) << "into a copy";
    EXPECT_EQ(std::memcmp(held->data(), pasted.data(), pasted.byteCount()), 0)
        << "what another holds does not change under it";

    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            // The 3 x 2 part at (6, 5) covers columns 6 to 8 and rows 5 to 6. Column 9 and row 7
            // stay outside it, so a paste that runs one pixel too far is caught.
            const bool inPart = x >= 6 && x < 9 && y >= 5 && y < 7;
            // The final frame must carry both pastes: the copy made for the dot has to include the
            // part pasted before it.
            const uint32_t expected = x == 0 && y == 0 ? 0xFF123456u
                                      : inPart         ? 0xFFABCDEFu
                                                       : before.pixel(x, y);
            ASSERT_EQ(frame->pixel(x, y), expected) << x << "," << y;
        }
}

TEST(ScreenPatchesTest, PixelsAreReadOnlyWhenTheFileHoldsExactlyTheFrame) {
    testsupport::TemporaryDirectory dir("screen-patches");
    const PixelBuffer frame = patterned(8, 4);
    // The stream is a temporary, closed at the end of its statement, so the bytes are on disk
    // before the path is returned.
    const auto write = [&](const char* name, size_t bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(frame.data()), std::streamsize(bytes));
        return dir / name;
    };
    std::optional<PixelBuffer> read =
        ScreenPatches::readPixels(write("whole", frame.byteCount()), {8, 4});
    ASSERT_TRUE(read);
    EXPECT_EQ(std::memcmp(read->data(), frame.data(), frame.byteCount()), 0);
    EXPECT_FALSE(ScreenPatches::readPixels(write("short", frame.byteCount() - 1), {8, 4}));
    EXPECT_FALSE(ScreenPatches::readPixels(dir / "whole", {8, 3})) << "more bytes than the size";
    EXPECT_FALSE(ScreenPatches::readPixels(dir / "missing", {8, 4}));
    EXPECT_FALSE(ScreenPatches::readPixels(dir / "whole", {0, 4}));
    EXPECT_FALSE(ScreenPatches::readPixels(dir.path(), {8, 4})) << "a folder";
}

TEST(DirectoryWatchTest, AFileWrittenOrRenamedIntoAWatchedFolderIsReported) {
    testsupport::TemporaryDirectory dir("watch");
    std::filesystem::create_directories(dir / "watched");
    std::filesystem::create_directories(dir / "other");
    std::mutex mutex;
    std::condition_variable called;
    int calls = 0;
    // Waits on a running total rather than on a signal, so a call that came before the wait began
    // still counts. The result is false when ten seconds pass without it.
    const auto waitForCall = [&](int count) {
        std::unique_lock lock(mutex);
        return called.wait_for(lock, std::chrono::seconds(10), [&] { return calls >= count; });
    };
    {
        // The mutex, condition and counter are declared before the watch and so outlive its
        // callback. One of the two folders does not exist, which must not keep the other from
        // being watched.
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
        // Nothing is written inside the watched folder here; the finished file only appears there
        // under its new name, so a watch for writes alone would miss it.
        std::filesystem::rename(dir / "other" / "c.tmp", dir / "watched" / "c");
        ASSERT_TRUE(waitForCall(2));
        std::filesystem::remove(dir / "watched" / "b");
        ASSERT_TRUE(waitForCall(3));
    }
    // Once the watch is gone nothing calls.
    const int before = calls;
    std::ofstream(dir / "watched" / "d") << "late";
    // Twice the settle time gives a call that was still pending a chance to arrive and be counted.
    std::this_thread::sleep_for(2 * DirectoryWatch::kSettleTime);
    EXPECT_EQ(calls, before);
}

} // namespace
} // namespace lumsim
