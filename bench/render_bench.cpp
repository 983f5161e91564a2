// The renderer against the Cairo and TurboJPEG work it cannot avoid, each pair measured in the
// same run, alternating which goes first, with the ratio printed:
//
// - a warm home-screen frame at 1170 x 2532 (390 x 844 points at 3x: an aspect-fill wallpaper,
//   24 rounded icons with labels, a dock), against Cairo painting the same already-scaled
//   wallpaper surface alone (target: at most 2x);
// - the first draw of ten pages of 12-megapixel JPEG wallpapers side by side in a scroll view,
//   page 0 on screen, against decoding one of those files at full size with TurboJPEG (target:
//   at most 1.5x): only the visible page is decoded, and at screen size;
// - one frame of the animation clock with 100 UIView animations live (CAAnimationClock::tick
//   samples every one of them at the frame's time), against the warm home-screen frame (target:
//   at most 2 % of it).

#include <render/Renderer.h>
#include <render/ScaledImageCache.h>

#include <Foundation/NSData.h>
#include <ImageIO/DecodedImageCache.h>
#include <QuartzCore/CAAnimationClock.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIFont.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIImageView.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIScrollView.h>
#include <UIKit/UIView.h>

#include "Comparison.h"
#include "PhotoMaker.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <turbojpeg.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kScale = 3;
constexpr CGSize kScreen{390, 844};
constexpr int kPages = 10;
// A phone's portrait photo.
constexpr int kPhotoWidth = 3024, kPhotoHeight = 4032;
constexpr TJPF kArgb = std::endian::native == std::endian::little ? TJPF_BGRA : TJPF_ARGB;

using Handle = bench::TurboJpegHandle;
using bench::makePhoto;

Ref<UIImage> imageOf(const std::vector<uint8_t>& bytes) {
    return UIImage::imageWithData(NSData::dataWithBytes_length(bytes.data(), bytes.size()).get());
}

Ref<UIColor> rgba(double r, double g, double b, double a = 1) {
    return UIColor::colorWithRed_green_blue_alpha(r, g, b, a);
}

Ref<UIImageView> wallpaperView(UIImage* image, CGFloat x) {
    Ref<UIImageView> view = UIImageView::alloc()->initWithFrame({{x, 0}, kScreen});
    view->setImage(image);
    view->setContentMode(UIViewContentModeScaleAspectFill);
    view->setClipsToBounds(true);
    return view;
}

// An app icon: a continuous rounded square showing its artwork, its name below.
void addIcon(UIView* parent, UIImage* artwork, CGPoint origin, const char* name) {
    Ref<UIImageView> icon = UIImageView::alloc()->initWithFrame({origin, {60, 60}});
    icon->setImage(artwork);
    icon->setContentMode(UIViewContentModeScaleAspectFill);
    icon->layer()->setCornerRadius(13.5);
    icon->layer()->setCornerCurve(kCACornerCurveContinuous);
    icon->setClipsToBounds(true);
    parent->addSubview(icon.get());
    if (!name) return;
    Ref<UILabel> label =
        UILabel::alloc()->initWithFrame({{origin.x - 10, origin.y + 64}, {80, 16}});
    label->setText(name);
    label->setFont(UIFont::systemFontOfSize(12).get());
    label->setTextColor(UIColor::whiteColor());
    label->setTextAlignment(NSTextAlignmentCenter);
    parent->addSubview(label.get());
}

struct HomeScreen {
    std::vector<uint8_t> wallpaperBytes = makePhoto(kPhotoWidth, kPhotoHeight, 0);
    Ref<UIImage> wallpaper = imageOf(wallpaperBytes);
    std::vector<Ref<UIImage>> artwork;
    Ref<UIView> window = UIView::alloc()->initWithFrame({{0, 0}, kScreen});

    HomeScreen() {
        for (uint32_t i = 0; i < 8; ++i)
            artwork.push_back(imageOf(makePhoto(256, 256, i + 1)));
        window->setBackgroundColor(UIColor::blackColor());
        window->addSubview(wallpaperView(wallpaper.get(), 0).get());
        static const char* names[] = {"Mail",  "Photos", "Camera", "Maps",     "Clock", "Weather",
                                      "Notes", "Music",  "Wallet", "Settings", "Files", "Books"};
        for (int i = 0; i < 24; ++i) {
            const CGPoint origin{27 + (i % 4) * 93.0, 70 + (i / 4) * 100.0};
            addIcon(window.get(), artwork[size_t(i) % artwork.size()].get(), origin, names[i % 12]);
        }
        Ref<UIView> dock = UIView::alloc()->initWithFrame({{12, 738}, {366, 94}});
        dock->setBackgroundColor(rgba(1, 1, 1, 0.3).get());
        dock->layer()->setCornerRadius(32);
        dock->layer()->setCornerCurve(kCACornerCurveContinuous);
        window->addSubview(dock.get());
        for (int i = 0; i < 4; ++i)
            addIcon(dock.get(), artwork[size_t(i)].get(), {15 + i * 93.0, 17}, nullptr);
    }
};

// Wallpaper files on a device root, as the home screen finds them.
struct Pages {
    std::filesystem::path root;
    std::vector<std::string> paths;

    Pages() {
        char pattern[] = "/tmp/render_bench_XXXXXX";
        if (!mkdtemp(pattern)) {
            std::fprintf(stderr, "render_bench: cannot make a device root\n");
            std::exit(1);
        }
        root = pattern;
        setenv("DEVICE_ROOT", root.c_str(), 1);
        std::filesystem::create_directories(root / "var/NUV/Zentrova/Lumiora");
        for (int page = 0; page < kPages; ++page) {
            const std::string path =
                "/var/NUV/Zentrova/Lumiora/Wallpaper" + std::to_string(page) + ".png";
            const std::vector<uint8_t> jpeg = makePhoto(kPhotoWidth, kPhotoHeight, 100 + page);
            std::ofstream out(root.string() + path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
            paths.push_back(path);
        }
    }
    ~Pages() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // A fresh tree whose images have never been drawn: ten pages in a scroll view at offset 0.
    Ref<UIView> makeScreen() const {
        Ref<UIView> window = UIView::alloc()->initWithFrame({{0, 0}, kScreen});
        Ref<UIScrollView> scroll = UIScrollView::alloc()->initWithFrame({{0, 0}, kScreen});
        scroll->setContentSize({kScreen.width * kPages, kScreen.height});
        window->addSubview(scroll.get());
        for (int page = 0; page < kPages; ++page) {
            Ref<UIImage> image = UIImage::imageWithContentsOfFile(paths[size_t(page)]);
            scroll->insertSubview_atIndex(wallpaperView(image.get(), kScreen.width * page).get(),
                                          0);
        }
        return window;
    }
};

template <class Prepare, class Ours, class Reference>
void compare(benchmark::State& state, const std::string& name, double target, Prepare prepare,
             Ours ours, Reference reference) {
    const bench::Turns turns = bench::runInTurns(state, prepare, ours, reference, true);
    state.counters["ours_ms"] = turns.meanOursNs() / 1e6;
    state.counters["reference_ms"] = turns.meanReferenceNs() / 1e6;
    bench::record(state, name, turns.ratioOfSums(), target);
}

HomeScreen* g_home = nullptr;
Pages* g_pages = nullptr;

void BM_HomeScreenFrame(benchmark::State& state) {
    HomeScreen& home = *g_home;
    // Warm: the wallpaper and icons are decoded and scaled by a first frame.
    render::Renderer::renderView(home.window.get(), kScale);
    // The wallpaper as the renderer paints it: upright at the pixel size it covers, from the
    // same caches.
    const CGRect cover{{-(kPhotoWidth * (kScreen.height / kPhotoHeight) - kScreen.width) / 2, 0},
                       {kPhotoWidth * (kScreen.height / kPhotoHeight), kScreen.height}};
    const imageio::PixelSize drawn{int(std::lround((cover.origin.x + cover.size.width) * kScale) -
                                       std::lround(cover.origin.x * kScale)),
                                   int(std::lround(cover.size.height * kScale))};
    std::shared_ptr<const imageio::PixelBuffer> scaled =
        render::ScaledImageCache::shared().findOrMake(
            home.wallpaper->decodedPixels(drawn.width, drawn.height), 1, drawn);
    if (!scaled) {
        state.SkipWithError("the wallpaper does not decode");
        return;
    }
    cairo_surface_t* source = cairo_image_surface_create_for_data(
        const_cast<uint8_t*>(scaled->data()), CAIRO_FORMAT_ARGB32, scaled->width(),
        scaled->height(), scaled->stride());
    const double x = double(std::lround(cover.origin.x * kScale));
    compare(
        state, "home-screen frame (warm) vs Cairo painting the wallpaper", 2.0, [] {},
        [&] {
            auto pixels = render::Renderer::renderView(home.window.get(), kScale);
            benchmark::DoNotOptimize(pixels->data());
        },
        [&] {
            cairo_surface_t* target = cairo_image_surface_create(
                CAIRO_FORMAT_ARGB32, int(kScreen.width * kScale), int(kScreen.height * kScale));
            cairo_t* cr = cairo_create(target);
            cairo_set_source_surface(cr, source, x, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_flush(target);
            benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
            cairo_surface_destroy(target);
        });
    cairo_surface_destroy(source);
}

void BM_FirstDrawOfTenPages(benchmark::State& state) {
    Pages& pages = *g_pages;
    Handle tj(tjInitDecompress());
    const std::vector<uint8_t> page0 = [&] {
        std::ifstream in(pages.root.string() + pages.paths[0], std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    Ref<UIView> screen;
    uint64_t decodes = 0;
    compare(
        state, "first draw, 10 pages of 12 MP vs one full-size TurboJPEG decode", 1.5,
        [&] {
            screen = pages.makeScreen();
            imageio::DecodedImageCache::shared().removeAll();
            render::ScaledImageCache::shared().removeAll();
        },
        [&] {
            const uint64_t misses = imageio::DecodedImageCache::shared().misses();
            auto pixels = render::Renderer::renderView(screen.get(), kScale);
            benchmark::DoNotOptimize(pixels->data());
            decodes += imageio::DecodedImageCache::shared().misses() - misses;
        },
        [&] {
            int w = 0, h = 0, subsampling = 0, colorspace = 0;
            tjDecompressHeader3(tj.get(), page0.data(), page0.size(), &w, &h, &subsampling,
                                &colorspace);
            std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(w) * h * 4]);
            tjDecompress2(tj.get(), page0.data(), page0.size(), out.get(), w, w * 4, h, kArgb, 0);
            benchmark::DoNotOptimize(out.get());
        });
    state.counters["decodes_per_frame"] =
        double(decodes) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void BM_AnimationFrame(benchmark::State& state) {
    HomeScreen& home = *g_home;
    render::Renderer::renderView(home.window.get(), kScale);
    CAMediaTimeSetManual(true);
    // 100 views, each with one animation that outlasts the run: alpha, position, bounds,
    // transform and colour in turn, on each of the curves.
    std::vector<Ref<UIView>> views;
    const UIViewAnimationOptions curves[] = {
        UIViewAnimationOptionCurveEaseInOut, UIViewAnimationOptionCurveEaseIn,
        UIViewAnimationOptionCurveEaseOut, UIViewAnimationOptionCurveLinear};
    for (int i = 0; i < 100; ++i) {
        Ref<UIView> v = UIView::alloc()->initWithFrame({{double(i), 0}, {50, 50}});
        v->setBackgroundColor(UIColor::whiteColor());
        UIView::animateWithDuration_delay_options_animations_completion(
            1e6, 0, curves[i % 4],
            [&] {
                switch (i % 5) {
                case 0: v->setAlpha(0.2); break;
                case 1: v->setCenter({300, 400}); break;
                case 2: v->setBounds({{0, 0}, {80, 20}}); break;
                case 3: v->setTransform(CGAffineTransformMakeRotation(1)); break;
                default: v->setBackgroundColor(UIColor::redColor()); break;
                }
            },
            {});
        views.push_back(v);
    }
    if (CAAnimationClock::runningAnimationCount() != 100) {
        state.SkipWithError("expected 100 running animations");
        return;
    }
    compare(
        state, "animation frame, 100 live animations vs warm home-screen frame", 0.02, [] {},
        [&] {
            CAMediaTimeAdvance(1.0 / 60);
            CAAnimationClock::tick();
        },
        [&] {
            auto pixels = render::Renderer::renderView(home.window.get(), kScale);
            benchmark::DoNotOptimize(pixels->data());
        });
    for (const Ref<UIView>& v : views)
        v->layer()->removeAllAnimations();
    CAAnimationClock::tick();
    CAMediaTimeSetManual(false);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Pages pages;
    HomeScreen home;
    g_pages = &pages;
    g_home = &home;
    std::printf("wallpapers: %d x %d JPEG, %d pages; output %d x %d pixels\n", kPhotoWidth,
                kPhotoHeight, kPages, int(kScreen.width * kScale), int(kScreen.height * kScale));
    benchmark::RegisterBenchmark("render/home_screen_frame_warm", BM_HomeScreenFrame)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("render/first_draw_ten_pages", BM_FirstDrawOfTenPages)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0);
    benchmark::RegisterBenchmark("render/animation_frame_100_live", BM_AnimationFrame)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::printComparisons();
    return 0;
}
