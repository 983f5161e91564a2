// The tweak's two replacements inside a SpringBoard-like process: the page-count query with and
// without the recording, the appearance with 10 pages of 12-megapixel wallpapers against reading
// those files, and the resident memory after many appearances.
#include "Comparison.h"
#include "Tweak.h"
#include <testing/FakeSpringBoard.h>
#include <testing/RunAsSpringBoard.h>
#include <testing/TemporaryDeviceRoot.h>

#include <shared/LumioraContract.h>

#include <Foundation/NSData.h>
#include <ImageIO/JpegEncoder.h>
#include <ImageIO/PixelBuffer.h>
#include <ZentrovaKit/ZVPrefsManager.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Sets both how many files are written and the page count stored in the preferences, so the
// appearance and the reference reading cover the same ten wallpapers.
constexpr int kPages = 10;

// The names run from 0 to kPages - 1 and end in ".png" although the bytes written there are JPEG.
std::string pagePath(int i) {
    return std::string(lumiora::kWallpaperDirectory) + "/Wallpaper" + std::to_string(i) + ".png";
}

// Ten distinct 4032x3024 JPEGs under the ".png" names.
void writeWallpapers(const testsupport::TemporaryDeviceRoot& root) {
    for (int i = 0; i < kPages; ++i) {
        imageio::PixelBuffer pixels = *imageio::PixelBuffer::allocate({4032, 3024});
        // Gradients with grain, so that the files are as large as photographs.
        uint32_t noise = 2463534242u + uint32_t(i);
        for (int y = 0; y < pixels.height(); ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(pixels.row(y));
            for (int x = 0; x < pixels.width(); ++x) {
                // A xorshift step, which never reaches zero from a nonzero seed. The seed differs
                // by page and is fixed between runs, so the ten files differ from each other but
                // come out the same each time.
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const uint32_t grain = noise & 31;
                // The page number shifts red by 25 a page, and the mask wraps it: on page 9 at x =
                // 4031, 199 + 225 = 424 becomes 168 before grain. Green peaks at 199 + 31 = 230
                // and never wraps.
                row[x] = 0xff000000u | ((uint32_t(x * 200 / 4032 + i * 25) + grain) & 255) << 16 |
                         ((uint32_t(y * 200 / 3024) + grain) & 255) << 8 | ((x ^ y) & 255);
            }
        }
        std::optional<std::vector<uint8_t>> jpeg = imageio::JpegEncoder::encode(pixels, 0.8, 1);
        root.writeFile(pagePath(i), *jpeg);
    }
}

// Skips the six characters of "VmRSS:"; strtol then passes over the blanks and stops at the unit.
// Gives 0 if the line is absent.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Calls the previous implementation directly, without a message send, so the ratio printed by
// printHookCost includes the cost of dispatch as well as the hook's own work.
int64_t unhookedPageCount(id self, SEL _cmd) {
    return lumiora::previousPageCount(self, _cmd);
}

void BM_PageCountUnhooked(benchmark::State& state) {
    Ref<SBRootFolderView> view = SBRootFolderView::alloc()->init();
    SBRootFolderView::pageCount = 4;
    for (auto _ : state)
        benchmark::DoNotOptimize(unhookedPageCount(view, SELECTOR("_pageCountForPageControl")));
}
BENCHMARK(BM_PageCountUnhooked);

// Uses the same page count as the unhooked benchmark, so that the two differ only in the path
// taken to the answer.
void BM_PageCountHooked(benchmark::State& state) {
    Ref<SBRootFolderView> view = SBRootFolderView::alloc()->init();
    SBRootFolderView::pageCount = 4;
    for (auto _ : state)
        benchmark::DoNotOptimize(objc_msgSend<int64_t>(view, SELECTOR("_pageCountForPageControl")));
}
BENCHMARK(BM_PageCountHooked);

// The appearance against reading the same ten files, each holding what it read at once, as the
// laid views hold their images.
void BM_AppearanceAgainstReading(benchmark::State& state) {
    ZVPrefsManager::sharedInstance()->setInt_forKey_ID(kPages, lumiora::kTotalPagesKey,
                                                       lumiora::kPrefsDomain);
    Ref<SBRootFolderController> controller = SBRootFolderController::make();
    // Keeps all ten files in memory together until the setup callback drops them.
    std::vector<Ref<NSData>> held(kPages);
    bool allRead = true;
    const bench::Turns turns = bench::runInTurns(
        state, [&] { held.assign(kPages, nullptr); },
        [&] { objc_msgSend<void>(controller, SELECTOR("viewWillAppear:"), false); },
        [&] {
            for (int i = 0; i < kPages; ++i) {
                held[i] = NSData::dataWithContentsOfFile(pagePath(i));
                // Once false, this stays false, so one failed read in any turn marks the whole
                // benchmark as an error after the loop.
                allRead = allRead && held[i];
            }
        });
    if (!allRead) state.SkipWithError("a wallpaper file did not read");
    // The counters are means while the recorded ratio is a median, so dividing one counter by the
    // other need not give that ratio.
    state.counters["appear_ms"] = turns.meanOursNs() / 1e6;
    state.counters["read_ms"] = turns.meanReferenceNs() / 1e6;
    bench::record(state, "viewWillAppearHook, 10 pages of 12 MP vs reading the files",
                  turns.medianRatio(), 1.5);
}
BENCHMARK(BM_AppearanceAgainstReading)->Unit(benchmark::kMillisecond);

// The keys must match the function names given to BENCHMARK. Times are in nanoseconds, so 2500
// prints as 2.50 us.
void printHookCost(bench::TimesReporter::Times times) {
    std::printf("pageCountHook: %.2f us a call (target <= 3 us); %.1fx the unhooked call\n",
                times["BM_PageCountHooked"] / 1000.0,
                times["BM_PageCountHooked"] / times["BM_PageCountUnhooked"]);
}

void reportMemoryAfterAppearances() {
    ZVPrefsManager::sharedInstance()->setInt_forKey_ID(kPages, lumiora::kTotalPagesKey,
                                                       lumiora::kPrefsDomain);
    Ref<SBRootFolderController> controller = SBRootFolderController::make();
    objc_msgSend<void>(controller, SELECTOR("viewWillAppear:"), false);
    // Taken after one appearance, so that what the first one loads counts as the baseline and not
    // as growth.
    const long first = residentKiB();
    // Starts at 1 because the appearance above is the first of the 1000. Growth from 200000 to
    // 206000 KiB would print as +3.0%.
    for (int i = 1; i < 1000; ++i)
        objc_msgSend<void>(controller, SELECTOR("viewWillAppear:"), false);
    const long after = residentKiB();
    std::printf("resident memory: %ld KiB after the first appearance, %ld KiB after 1000 (%+.1f%%, "
                "target within 5%%)\n",
                first, after, 100.0 * double(after - first) / double(first));
}

} // namespace

int main(int argc, char** argv) {
    if (!testsupport::runAsSpringBoard(argc, argv)) return 1;
    // Must outlive everything below, since the wallpapers and the benchmarks use this root until
    // main returns.
    const testsupport::TemporaryDeviceRoot root("lumiora-bench");
    writeWallpapers(root);
    // Stored before the hooks go in, so that they find the tweak on from their first call.
    ZVPrefsManager::sharedInstance()->setBool_forKey_ID(true, lumiora::kToggleKey,
                                                        lumiora::kPrefsDomain);
    lumiora::InitPageCountHook();
    lumiora::InitTweak();

    benchmark::Initialize(&argc, argv);
    bench::TimesReporter reporter(printHookCost);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Runs last and whatever benchmarks were selected, so its thousand appearances cannot disturb
    // the timings.
    reportMemoryAfterAppearances();
}
