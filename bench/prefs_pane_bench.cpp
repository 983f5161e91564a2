// The settings pane where a user waits, each against a reference in the same run:
//
// - opening the wallpaper list with 15 page rows whose files are 12-megapixel JPEGs, from
//   pushPrefsVC to the first frame that shows it in place (3x, cold image caches; the clock is
//   stepped through the slide-up, whose frames are not drawn), against one full-size
//   TurboJPEG decode of one of those files (target: at most 3x);
// - picking a 12-megapixel photo and storing it, from the picker's answer to the file in place,
//   against TurboJPEG decoding and encoding the same photo at quality 0.8 (target: 1.2x);
// - picking a 48-megapixel photo and storing it, against libjpeg-turbo's scanline interface
//   decoding and encoding it at 80 into a file, `djpeg | cjpeg -quality 80` in one process
//   (target: 1.1x), and the memory the store adds at its peak, in a process of its own (target:
//   24 MiB: the photo's pixels are never held whole);
// - picking a 12-megapixel HEIC photo until the list's frame shows it in its row, against one
//   libheif decode of that photo (target: 1.2x: one decode serves the JPEG stored and the
//   preview);
// - a tap on the toggle's disc until the store holds the new value, against one durable settings
//   write of the same key (target: 1.2x).
// The machine's core count is printed beside the ratios.

#include "LUMHomeViewController.h"
#include "LUMToggleView.h"
#include "LUMWallpaperManager.h"
#include "LUMWallpaperViewController.h"

#include <shared/LumioraContract.h>

#include <Foundation/DeviceClock.h>
#include <Foundation/NSDictionary.h>
#include <HostKit/TouchDelivery.h>
#include <ImageIO/DecodedImageCache.h>
#include <ImageIO/HeifEncoder.h>
#include <QuartzCore/CAAnimationClock.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIImagePickerController.h>
#include <UIKit/UIWindow.h>
#include <ZentrovaKit/ZVPrefsManager.h>
#include <objc/message.h>
#include <render/Renderer.h>
#include <render/ScaledImageCache.h>
#include <testing/TemporaryDeviceRoot.h>

#include "ChildProcess.h"
#include "Comparison.h"
#include "PhotoMaker.h"

#include <benchmark/benchmark.h>
#include <libheif/heif.h>
#include <turbojpeg.h>

#include <cstdio> // jpeglib.h wants FILE
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kScale = 3;
constexpr int kPages = 15;

struct Device {
    testsupport::TemporaryDeviceRoot root{"prefs_pane_bench"};
    std::vector<uint8_t> photo; // one of the 12-megapixel files
    // A device path in the photo library.
    std::string photoPath = "/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG";

    Device() {
        const std::string walls = lumiora::kWallpaperDirectory;
        PropertyList names = PropertyList::array();
        for (int i = 0; i < kPages; ++i) {
            names.append(lumiora::pageName(i));
            root.writeFile(walls + "/" + lumiora::pageName(i) + ".png",
                           bench::makePhoto(4032, 3024, i));
        }
        root.writeFile(walls + "/defaultWallpaper.png", bench::makePhoto(4032, 3024, 99));
        ZVPrefsManager::sharedInstance()->setObject_forKey_ID(names, lumiora::kImageArrayKey,
                                                              lumiora::kPrefsDomain);
        photo = bench::makePhoto(4032, 3024, 7);
        root.writeFile(photoPath, photo);
    }
};

Device& device() {
    static Device d;
    return d;
}

void coldCaches() {
    imageio::DecodedImageCache::shared().removeAll();
    render::ScaledImageCache::shared().removeAll();
}

// A one-shot decode, as a pick is: into a buffer of its own, as ours decodes into a new one (a
// buffer kept warm across iterations would spare the reference the page faults ours pays).
std::unique_ptr<uint8_t[]> turboDecode(tjhandle tj, const std::vector<uint8_t>& jpeg, int& w,
                                       int& h) {
    int subsampling = 0, colorspace = 0;
    tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &subsampling, &colorspace);
    std::unique_ptr<uint8_t[]> rgba(new uint8_t[size_t(w) * h * 4]);
    tjDecompress2(tj, jpeg.data(), jpeg.size(), rgba.get(), w, w * 4, h, TJPF_BGRA, 0);
    return rgba;
}

void settle(UIWindow* window) {
    CAMediaTimeAdvance(2);
    CAAnimationClock::tick();
    window->layoutIfNeeded();
}

void BM_OpenList(benchmark::State& state) {
    Device& d = device();
    const std::vector<uint8_t> file =
        d.root.readFile(std::string(lumiora::kWallpaperDirectory) + "/Wallpaper0.png")
            .value_or(std::vector<uint8_t>{});
    bench::TurboJpegHandle tj(tjInitDecompress());
    Ref<UIWindow> window;
    Ref<LUMHomeViewController> home;
    const bench::Turns turns = bench::runInTurns(
        state,
        [&] {
            window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 390, 844));
            window->makeKeyAndVisible();
            home = LUMHomeViewController::alloc()->init();
            window->setRootViewController(home);
            settle(window);
            coldCaches();
        },
        [&] {
            objc_msgSend<void>(home.get(), sel_registerName("pushPrefsVC"));
            // The frame the user waits for: the list in place, its rows' previews drawn.
            settle(window);
            auto pixels = render::Renderer::renderView(window.get(), kScale);
            benchmark::DoNotOptimize(pixels->data());
        },
        [&] {
            int w = 0, h = 0;
            auto rgba = turboDecode(tj.get(), file, w, h);
            benchmark::DoNotOptimize(rgba.get());
        },
        true);
    state.counters["first_frame_ms"] = turns.meanOursNs() / 1e6;
    state.counters["decode_ms"] = turns.meanReferenceNs() / 1e6;
    // The previews decode side by side: what the ratio can be depends on the cores there are.
    state.counters["cores"] = std::thread::hardware_concurrency();
    bench::record(state, "list of 15 12 MP rows, first frame vs one 12 MP TurboJPEG decode",
                  turns.ratioOfSums(), 3.0);
}

// The wallpaper list on screen with page 4's row waiting for a pick (prepare), what the picker
// hands over for the photo at a path (pickPhoto: read from the library, not yet decoded), and
// the pick (pick).
struct PickScene {
    Ref<UIWindow> window;
    Ref<LUMWallpaperViewController> list;
    Ref<UIImagePickerController> picker;
    Ref<NSDictionary> info;

    void prepare() {
        window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 390, 844));
        window->makeKeyAndVisible();
        list = LUMWallpaperViewController::alloc()->init();
        window->setRootViewController(list);
        settle(window);
        list->setIsDefaultImage(false);
        list->setWallpaperIndex(3);
        picker = UIImagePickerController::alloc()->init();
        coldCaches();
    }
    void pickPhoto(const std::string& path) {
        info = NSDictionary::dictionaryWithEntries(
            {{UIImagePickerControllerOriginalImage,
              Ref<NSObject>(UIImage::imageWithContentsOfFile(path))}});
    }
    void pick() {
        objc_msgSend<void>(list.get(),
                           sel_registerName("imagePickerController:didFinishPickingMediaWithInfo:"),
                           picker.get(), info.get());
    }
};

void BM_PickAndStore(benchmark::State& state) {
    Device& d = device();
    bench::TurboJpegHandle decoder(tjInitDecompress());
    bench::TurboJpegHandle encoder(tjInitCompress());
    PickScene scene;
    const bench::Turns turns = bench::runInTurns(
        state,
        [&] {
            scene.prepare();
            // What the picker hands over: the photo read from the library, not yet decoded.
            scene.pickPhoto(d.photoPath);
        },
        [&] { scene.pick(); },
        [&] {
            int w = 0, h = 0;
            auto rgba = turboDecode(decoder.get(), d.photo, w, h);
            unsigned char* out = nullptr;
            unsigned long size = 0;
            tjCompress2(encoder.get(), rgba.get(), w, w * 4, h, TJPF_BGRA, &out, &size, TJSAMP_420,
                        80, 0);
            benchmark::DoNotOptimize(out);
            tjFree(out);
        },
        true);
    state.counters["pick_ms"] = turns.meanOursNs() / 1e6;
    state.counters["decode_encode_ms"] = turns.meanReferenceNs() / 1e6;
    bench::record(state, "pick and store a 12 MP photo vs TurboJPEG decode + encode at 0.8",
                  turns.ratioOfSums(), 1.2);
}

// A 48-megapixel JPEG in the photo library, as the largest phone cameras take them, made once.
constexpr const char* k48MegapixelPath = "/var/mobile/Media/DCIM/100APPLE/IMG_0048.JPG";

const std::vector<uint8_t>& photo48() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> made = bench::makePhoto(8064, 6048, 48);
        device().root.writeFile(k48MegapixelPath, made);
        return made;
    }();
    return bytes;
}

// `djpeg | cjpeg -quality 80` in one process, as libjpeg-turbo's scanline interface does it: a
// band of rows decoded, then encoded (4:2:0, TurboJPEG's fast DCT), into a file.
void scanlineTranscode(const std::vector<uint8_t>& jpeg, const std::string& hostPath) {
    jpeg_decompress_struct in{};
    jpeg_compress_struct out{};
    jpeg_error_mgr inErrors{}, outErrors{};
    in.err = jpeg_std_error(&inErrors);
    out.err = jpeg_std_error(&outErrors);
    jpeg_create_decompress(&in);
    jpeg_mem_src(&in, jpeg.data(), jpeg.size());
    jpeg_read_header(&in, TRUE);
    in.out_color_space = JCS_RGB;
    jpeg_start_decompress(&in);
    FILE* file = std::fopen(hostPath.c_str(), "wb");
    if (!file) std::abort();
    jpeg_create_compress(&out);
    jpeg_stdio_dest(&out, file);
    out.image_width = in.output_width;
    out.image_height = in.output_height;
    out.input_components = 3;
    out.in_color_space = JCS_RGB;
    jpeg_set_defaults(&out);
    jpeg_set_quality(&out, 80, TRUE);
    out.dct_method = JDCT_IFAST;
    jpeg_start_compress(&out, TRUE);
    std::vector<JSAMPLE> band(size_t(in.output_width) * 3 * 16);
    JSAMPROW rows[16];
    for (int i = 0; i < 16; ++i)
        rows[i] = band.data() + size_t(in.output_width) * 3 * size_t(i);
    while (in.output_scanline < in.output_height) {
        const JDIMENSION got = jpeg_read_scanlines(&in, rows, 16);
        jpeg_write_scanlines(&out, rows, got);
    }
    jpeg_finish_decompress(&in);
    jpeg_finish_compress(&out);
    jpeg_destroy_decompress(&in);
    jpeg_destroy_compress(&out);
    std::fclose(file);
}

void BM_PickAndStore48(benchmark::State& state) {
    photo48();
    const std::string out = device().root.path() + "/reference48.jpg";
    PickScene scene;
    const bench::Turns turns = bench::runInTurns(
        state,
        [&] {
            scene.prepare();
            scene.pickPhoto(k48MegapixelPath);
        },
        [&] { scene.pick(); }, [&] { scanlineTranscode(photo48(), out); }, true);
    state.counters["pick_ms"] = turns.meanOursNs() / 1e6;
    state.counters["transcode_ms"] = turns.meanReferenceNs() / 1e6;
    bench::record(state, "pick and store a 48 MP photo vs a libjpeg scanline transcode at 80",
                  turns.ratioOfSums(), 1.1);
    bench::recordFigure("pick and store a 48 MP photo", turns.meanOursNs() / 1e6, "ms");
}

// The flag that has this program store one pick and report the memory it added at its peak.
constexpr const char* kOneStoreFlag = "--one-store";

// In a process started for it (the device root inherited): the 48-megapixel photo stored as
// the pane stores a pick; prints the peak memory the store added, in bytes.
int storeChild() {
    Ref<UIImage> image = UIImage::imageWithContentsOfFile(k48MegapixelPath);
    if (!image) return 1;
    // The peak from here on: writing 5 to clear_refs resets VmHWM to the resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = bench::statusBytes("VmRSS:");
    LUMWallpaperManager::sharedInstance()->setThumbnailImage_forKey(image.get(),
                                                                    lumiora::pageName(3));
    std::printf("%.0f\n", bench::statusBytes("VmHWM:") - before);
    return 0;
}

void BM_PickPeakMemory48(benchmark::State& state) {
    photo48();
    std::vector<double> peaks;
    for (auto _ : state) {
        const std::string answer = bench::runSelf({kOneStoreFlag});
        peaks.push_back(std::strtod(answer.c_str(), nullptr));
    }
    std::sort(peaks.begin(), peaks.end());
    const double peakMiB = peaks[peaks.size() / 2] / (1 << 20);
    state.counters["peak_added_MiB"] = peakMiB;
    bench::record(state, "pick and store a 48 MP photo, peak memory added vs 24 MiB", peakMiB / 24,
                  1.0);
    bench::recordFigure("memory a 48 MP pick adds at its peak", peakMiB, "MiB");
}

// A 12-megapixel HEIC in the photo library, made once (x265 takes a while).
const std::string& heicPhoto() {
    static const std::string path = [] {
        Device& d = device();
        const std::string at = "/var/mobile/Media/DCIM/100APPLE/IMG_0002.HEIC";
        imageio::PixelBuffer pixels = std::move(*imageio::PixelBuffer::allocate({4032, 3024}));
        bench::TurboJpegHandle tj(tjInitDecompress());
        int w = 0, h = 0;
        auto rgba = turboDecode(tj.get(), d.photo, w, h);
        std::memcpy(pixels.data(), rgba.get(), pixels.byteCount());
        d.root.writeFile(at, *imageio::HeifEncoder::encode(pixels, 80));
        return at;
    }();
    return path;
}

// One libheif decode of the whole photo, as a program showing it makes one.
void libheifDecode(const std::vector<uint8_t>& bytes) {
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    if (heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr)
                .code != heif_error_Ok ||
        heif_context_get_primary_image_handle(context, &handle).code != heif_error_Ok ||
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                          nullptr)
                .code != heif_error_Ok)
        std::abort();
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
}

void BM_HeicPickToPreview(benchmark::State& state) {
    Device& d = device();
    const std::string& path = heicPhoto();
    const std::vector<uint8_t> heic = d.root.readFile(path).value_or(std::vector<uint8_t>{});
    PickScene scene;
    const bench::Turns turns = bench::runInTurns(
        state,
        [&] {
            scene.prepare();
            // The list as the user sees it before the pick: its previews are drawn.
            benchmark::DoNotOptimize(
                render::Renderer::renderView(scene.window.get(), kScale)->data());
            scene.pickPhoto(path);
        },
        [&] {
            scene.pick();
            // The frame that shows the picked photo in its row.
            settle(scene.window);
            benchmark::DoNotOptimize(
                render::Renderer::renderView(scene.window.get(), kScale)->data());
        },
        [&] { libheifDecode(heic); }, true);
    state.counters["pick_to_preview_ms"] = turns.meanOursNs() / 1e6;
    state.counters["libheif_decode_ms"] = turns.meanReferenceNs() / 1e6;
    bench::record(state, "HEIC pick until the list shows it vs one libheif decode",
                  turns.ratioOfSums(), 1.2);
    bench::recordFigure("HEIC pick until the list shows it", turns.meanOursNs() / 1e6, "ms");
}

void BM_ToggleTap(benchmark::State& state) {
    device();
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, 390, 844));
    window->makeKeyAndVisible();
    Ref<LUMToggleView> toggle =
        LUMToggleView::alloc()->initWithFrame(CGRectMake(100, 300, 190, 130));
    window->addSubview(toggle);
    window->layoutIfNeeded();
    bool on = false;
    bool reference = false;
    const bench::Turns turns = bench::runInTurns(
        state,
        [&] {
            settle(window); // the discs take touches again
            on = ZVPrefsManager::sharedInstance()->boolForKey_defaultValue_ID(
                lumiora::kToggleKey, false, lumiora::kPrefsDomain);
        },
        [&] {
            UIView* disc = on ? toggle->enabledView() : toggle->disabledView();
            const CGRect f = disc->convertRect_toView(disc->bounds(), nullptr);
            TouchDelivery::tap(window, CGPointMake(CGRectGetMidX(f), CGRectGetMidY(f)));
        },
        [&] {
            // One durable write that changes a value, in the same domain file (a key of its
            // own, so the toggle's state stays the tap's).
            reference = !reference;
            ZVPrefsManager::sharedInstance()->setBool_forKey_ID(reference, "toggleReference",
                                                                lumiora::kPrefsDomain);
        },
        true);
    state.counters["tap_us"] = turns.meanOursNs() / 1e3;
    state.counters["write_us"] = turns.meanReferenceNs() / 1e3;
    bench::record(state, "toggle tap until stored vs one durable settings write",
                  turns.ratioOfSums(), 1.2);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == kOneStoreFlag) return storeChild();
    // The pane's animations run on the manual clock; real time comes back on every way out.
    DeviceClock::ManualScope manualClock;
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("prefs/open_list_15_rows", BM_OpenList)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0);
    benchmark::RegisterBenchmark("prefs/pick_and_store_12mp", BM_PickAndStore)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0);
    benchmark::RegisterBenchmark("prefs/pick_and_store_48mp", BM_PickAndStore48)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0);
    benchmark::RegisterBenchmark("prefs/pick_peak_memory_48mp", BM_PickPeakMemory48)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("prefs/heic_pick_to_preview", BM_HeicPickToPreview)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0);
    benchmark::RegisterBenchmark("prefs/toggle_tap", BM_ToggleTap)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(1.0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::printComparisons();
    std::printf("cores %u\n", std::thread::hardware_concurrency());
    return 0;
}
