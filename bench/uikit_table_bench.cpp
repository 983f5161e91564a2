// Lists and the photo picker, each measured against a reference in the same run:
//
// - scrolling a 1,000-row table (390 x 844 points, 44-point rows) by one screen in 60 frames,
//   laying out every frame, against making and laying out the same rows' cells once without
//   reuse; the comparison kept is the number of cells the table made against what two screens
//   hold (target: at most 1x), with both times and the cells configured per frame shown;
// - opening the image picker on 30 photos (ten of them 12 megapixels): the picker made, laid
//   out and its first frame rendered at 3x with cold image caches, against one full-size
//   TurboJPEG decode of one of those 12-megapixel photos (target: at most 1.5x).

#include <render/Renderer.h>
#include <render/ScaledImageCache.h>
#include <testing/TemporaryDeviceRoot.h>

#include <ImageIO/DecodedImageCache.h>
#include <UIKit/UIImagePickerController.h>
#include <UIKit/UITableView.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>

#include "Comparison.h"
#include "PhotoMaker.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class BenchRows : public NSObject {
    OBJC_CLASS(BenchRows, NSObject)

public:
    int64_t made = 0;
    int64_t configured = 0;

    int64_t tableView_numberOfRowsInSection(UITableView*, int64_t) { return 1000; }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* table, NSIndexPath* path) {
        Ref<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier("row");
        if (!cell) cell = makeCell();
        configure(cell.get(), path->row());
        return cell;
    }

    Ref<UITableViewCell> makeCell() {
        ++made;
        Ref<UITableViewCell> cell = UITableViewCell::alloc()->initWithStyle_reuseIdentifier(
            UITableViewCellStyleSubtitle, std::string("row"));
        cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
        return cell;
    }
    void configure(UITableViewCell* cell, int64_t row) {
        ++configured;
        cell->textLabel()->setText("Wallpaper " + std::to_string(row));
        cell->detailTextLabel()->setText("Page " + std::to_string(row % 12));
    }
};

OBJC_IMPLEMENT_WITH_METHODS(BenchRows)
void BenchRows::objcMethods(Class cls) {
    objc::addMethod<&BenchRows::tableView_numberOfRowsInSection>(
        cls, "tableView:numberOfRowsInSection:");
    objc::addMethod<&BenchRows::tableView_cellForRowAtIndexPath>(
        cls, "tableView:cellForRowAtIndexPath:");
}

namespace {

constexpr CGSize kScreen{390, 844};
constexpr double kScale = 3;
constexpr int kFrames = 60;
constexpr double kRowHeight = 44;
constexpr TJPF kArgb = std::endian::native == std::endian::little ? TJPF_BGRA : TJPF_ARGB;

void BM_ScrollOneScreen(benchmark::State& state) {
    Ref<BenchRows> rows = BenchRows::alloc()->init();
    Ref<UIWindow> window;
    Ref<UITableView> table;
    int64_t madeByTables = 0, configuredWhileScrolling = 0, tables = 0;
    const int64_t rowsPassed = int64_t(std::ceil(2 * kScreen.height / kRowHeight));
    const bench::Turns turns = bench::runInTurns(
        state,
        [&] {
            window = UIWindow::alloc()->initWithFrame({{0, 0}, kScreen});
            table =
                UITableView::alloc()->initWithFrame_style(window->bounds(), UITableViewStylePlain);
            table->setDataSource(rows.get());
            window->addSubview(table.get());
            rows->made = 0;
            table->layoutIfNeeded();
            rows->configured = 0;
        },
        [&] {
            for (int frame = 1; frame <= kFrames; ++frame) {
                table->setContentOffset({0, kScreen.height * frame / kFrames});
                table->setNeedsLayout();
                table->layoutIfNeeded();
            }
            madeByTables += rows->made;
            configuredWhileScrolling += rows->configured;
            ++tables;
        },
        [&] {
            // The rows the scroll passes over, each a new cell laid out once.
            const int64_t madeBefore = rows->made;
            Ref<UIView> content = UIView::alloc()->initWithFrame({{0, 0}, kScreen});
            for (int64_t row = 0; row < rowsPassed; ++row) {
                Ref<UITableViewCell> cell = rows->makeCell();
                rows->configure(cell.get(), row);
                cell->setFrame({{0, double(row) * kRowHeight}, {kScreen.width, kRowHeight}});
                content->addSubview(cell.get());
                cell->layoutIfNeeded();
            }
            benchmark::DoNotOptimize(content.get());
            rows->made = madeBefore;
        },
        true);
    const double made = double(madeByTables) / double(std::max<int64_t>(tables, 1));
    const double twoScreens = 2 * std::ceil(kScreen.height / kRowHeight);
    state.counters["scroll_us"] = turns.meanOursNs() / 1e3;
    state.counters["layout_once_us"] = turns.meanReferenceNs() / 1e3;
    state.counters["cells_made"] = made;
    state.counters["cells_configured_per_frame"] =
        double(configuredWhileScrolling) / double(std::max<int64_t>(tables, 1)) / kFrames;
    bench::record(state, "cells made scrolling 1,000 rows one screen vs two screens of rows",
                  made / twoScreens, 1.0);
}

// The photo library on a device root of its own.
struct Library {
    testsupport::TemporaryDeviceRoot root{"uikit_table_bench"};
    std::vector<uint8_t> bigPhoto; // one of the 12-megapixel files

    Library() {
        for (int i = 1; i <= 30; ++i) {
            const bool big = i % 3 == 0;
            const std::vector<uint8_t> jpeg = big ? bench::makePhoto(4032, 3024, uint32_t(i))
                                                  : bench::makePhoto(1600, 1200, uint32_t(i));
            char name[64];
            std::snprintf(name, sizeof name, "/var/mobile/Media/DCIM/100APPLE/IMG_%04d.JPG", i);
            root.writeFile(name, jpeg);
            if (big) bigPhoto = jpeg;
        }
    }
};

void BM_OpenPicker(benchmark::State& state) {
    // Made on first use, so that the table benchmark runs without it.
    static Library library;
    const std::vector<uint8_t>& big = library.bigPhoto;
    bench::TurboJpegHandle tj(tjInitDecompress());
    Ref<UIWindow> window;
    size_t thumbnails = 0;
    const bench::Turns turns = bench::runInTurns(
        state,
        [&] {
            window = UIWindow::alloc()->initWithFrame({{0, 0}, kScreen});
            window->setHidden(false);
            imageio::DecodedImageCache::shared().removeAll();
            render::ScaledImageCache::shared().removeAll();
        },
        [&] {
            Ref<UIImagePickerController> picker = UIImagePickerController::alloc()->init();
            picker->view()->setFrame(window->bounds());
            window->addSubview(picker->view());
            window->layoutIfNeeded();
            auto pixels = render::Renderer::renderView(window.get(), kScale);
            benchmark::DoNotOptimize(pixels->data());
            thumbnails = picker->gridView()->visibleCells().size();
            picker->view()->removeFromSuperview();
        },
        [&] {
            int w = 0, h = 0, subsampling = 0, colorspace = 0;
            tjDecompressHeader3(tj.get(), big.data(), big.size(), &w, &h, &subsampling,
                                &colorspace);
            std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(w) * h * 4]);
            tjDecompress2(tj.get(), big.data(), big.size(), out.get(), w, w * 4, h, kArgb, 0);
            benchmark::DoNotOptimize(out.get());
        },
        true);
    state.counters["first_frame_ms"] = turns.meanOursNs() / 1e6;
    state.counters["decode_ms"] = turns.meanReferenceNs() / 1e6;
    state.counters["thumbnails"] = double(thumbnails);
    bench::record(state, "picker first frame, 30 photos vs one 12 MP TurboJPEG decode",
                  turns.ratioOfSums(), 1.5);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("table/scroll_one_screen_1000_rows", BM_ScrollOneScreen)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::RegisterBenchmark("picker/open_30_photos", BM_OpenPicker)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::printComparisons();
    return 0;
}
