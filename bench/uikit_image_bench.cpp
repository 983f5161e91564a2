// UIImage's file loading against reading the same file, each pair measured in the same run,
// alternating which goes first, with the ratio printed:
// - imageWithContentsOfFile of a 12-megapixel JPEG (it reads the bytes and the header only, so
//   it should cost little more than the read itself), against read() and against Foundation's
//   NSData dataWithContentsOfFile, through which UIImage reads, and
// - a second load of the same, unchanged file followed by the decode for drawing it as a
//   full-screen wallpaper, which the decoded-image cache serves, against read(). The digest
//   naming the cached pixels comes from UIImage's digest memo (no hashing of the bytes), as it
//   does for a wallpaper written some time before it is shown; the run waits until the file is
//   that old, and reports how many digests were hashed per iteration.
// The photo is made at start in a temporary device root.

#include <Foundation/NSData.h>
#include <ImageIO/DecodedImageCache.h>
#include <ImageIO/JpegEncoder.h>
#include <ImageIO/PixelBuffer.h>
#include <UIKit/ImageDigestMemo.h>
#include <UIKit/UIImage.h>
#include <testing/TemporaryDeviceRoot.h>

#include "Comparison.h"
#include "PlainRead.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A portrait phone photo, and the pixels it is drawn at aspect-filling a 390 x 844 point
// screen at 3x.
constexpr int kWidth = 3024, kHeight = 4032;
constexpr int kDrawWidth = 1899, kDrawHeight = 2532;
constexpr const char* kDevicePath = "/var/NUV/Zentrova/Lumiora/Wallpaper0.png";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "uikit_image_bench: %s\n", what);
    std::exit(1);
}

// A smooth gradient with sensor-like noise, encoded as the device's JPEG writer would (0.9).
std::vector<uint8_t> makePhoto() {
    std::optional<imageio::PixelBuffer> pixels = imageio::PixelBuffer::allocate({kWidth, kHeight});
    if (!pixels) fail("cannot allocate the test photo");
    uint32_t seed = 2024;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28) - 8;
            const auto channel = [&](int base, int span, int position, int length) {
                return uint32_t(std::clamp(base + span * position / length + noise, 0, 255));
            };
            pixels->setPixel(x, y,
                             0xff000000 | channel(40, 180, x, kWidth) << 16 |
                                 channel(60, 150, y, kHeight) << 8 |
                                 channel(80, 120, x + y, kWidth + kHeight));
        }
    }
    std::optional<std::vector<uint8_t>> jpeg = imageio::JpegEncoder::encode(*pixels, 0.9);
    if (!jpeg) fail("cannot encode the test photo");
    return std::move(*jpeg);
}

struct Fixture {
    testsupport::TemporaryDeviceRoot root{"uikit_image_bench"};
    std::string hostFile = root.host(kDevicePath);
    size_t fileSize = 0;

    Fixture() {
        const std::vector<uint8_t> jpeg = makePhoto();
        fileSize = jpeg.size();
        root.writeFile(kDevicePath, jpeg);
    }
};

Fixture* g_fixture = nullptr;

// The reference: the whole file into memory with open, fstat and read.
void readFile() {
    bench::readWholeFile(g_fixture->hostFile.c_str());
}

template <class Ours, class Reference>
void compare(benchmark::State& state, const std::string& name, double target, Ours ours,
             Reference reference) {
    bench::compareMicroseconds(state, name, target, ours, reference, bench::Ratio::OfSums);
}

void BM_Load(benchmark::State& state) {
    compare(
        state, "imageWithContentsOfFile vs read() of the file", 1.2,
        [] {
            Ref<UIImage> image = UIImage::imageWithContentsOfFile(kDevicePath);
            if (!image) fail("the test photo does not load");
            benchmark::DoNotOptimize(image.get());
        },
        readFile);
}

void BM_LoadVsNSData(benchmark::State& state) {
    compare(
        state, "imageWithContentsOfFile vs NSData dataWithContentsOfFile", 1.2,
        [] {
            Ref<UIImage> image = UIImage::imageWithContentsOfFile(kDevicePath);
            if (!image) fail("the test photo does not load");
            benchmark::DoNotOptimize(image.get());
        },
        [] {
            Ref<NSData> data = NSData::dataWithContentsOfFile(kDevicePath);
            if (!data) fail("the test photo does not read");
            benchmark::DoNotOptimize(data.get());
        });
}

// Until the file is old enough for the digest memo to trust its stamp.
void waitUntilSettled() {
    for (;;) {
        Ref<NSData> data = NSData::dataWithContentsOfFile(kDevicePath);
        if (!data || !data->fileStamp()) fail("the test photo has no file stamp");
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        if (uikit::ImageDigestMemo::isSettled(*data->fileStamp(), now)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void BM_CachedLoadAndDraw(benchmark::State& state) {
    waitUntilSettled();
    // The first load and decode, outside the measurement, fill the cache and the memo.
    {
        Ref<UIImage> first = UIImage::imageWithContentsOfFile(kDevicePath);
        if (!first || !first->decodedPixels(kDrawWidth, kDrawHeight)) fail("cannot decode");
    }
    const uint64_t hashesBefore = uikit::ImageDigestMemo::shared().hashes();
    compare(
        state, "second load + draw-size decode (cached) vs read()", 1.3,
        [] {
            Ref<UIImage> image = UIImage::imageWithContentsOfFile(kDevicePath);
            std::shared_ptr<const imageio::PixelBuffer> pixels =
                image->decodedPixels(kDrawWidth, kDrawHeight);
            if (!pixels) fail("the cache lost the decoded photo");
            benchmark::DoNotOptimize(pixels->data());
        },
        readFile);
    const uikit::ImageDigestMemo& memo = uikit::ImageDigestMemo::shared();
    state.counters["hashes_per_iter"] = benchmark::Counter(double(memo.hashes() - hashesBefore),
                                                           benchmark::Counter::kAvgIterations);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Fixture fixture;
    g_fixture = &fixture;
    {
        Ref<UIImage> probe = UIImage::imageWithContentsOfFile(kDevicePath);
        if (!probe) fail("the test photo does not load");
        const auto pixels = probe->decodedPixels(kDrawWidth, kDrawHeight);
        std::printf("test photo: %dx%d, %zu bytes of JPEG; drawn at %dx%d, decoded at %dx%d\n",
                    kWidth, kHeight, fixture.fileSize, kDrawWidth, kDrawHeight, pixels->width(),
                    pixels->height());
    }
    benchmark::RegisterBenchmark("uikit/image_load", BM_Load)->UseRealTime()->MinTime(1.0);
    benchmark::RegisterBenchmark("uikit/image_load_vs_nsdata", BM_LoadVsNSData)
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark("uikit/image_cached_load_and_draw", BM_CachedLoadAndDraw)
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::printComparisons();
    return 0;
}
