// The renderer against the Cairo and TurboJPEG work it cannot avoid, each pair measured in the
// same run, alternating which goes first, with the ratio printed:
//
// - a warm home-screen frame at 1170 x 2532 (390 x 844 points at 3x: the main screen's window
//   with its status bar, an aspect-fill wallpaper, 24 rounded icons with labels, the dock's
//   blurred material with its icons), against Cairo painting the same already-scaled wallpaper
//   surface alone into a buffer made as the renderer makes its own (target: at most 1.3x);
// - the first draw of ten pages of 12-megapixel JPEG wallpapers side by side in a scroll view,
//   page 0 on screen, against what a program shows of page 0 without views: libjpeg-turbo
//   decoding only the part seen, at the scale the renderer picks, and Cairo scaling it into the
//   frame (target: at most 1.2x): only the visible page is decoded;
// - the first frame of a page whose 12-megapixel landscape wallpaper is shown by aspect fill on
//   the portrait screen, against the same cropped decode and Cairo scaling (target: at most
//   1.2x), with the pixels decoded against the visible region's (target: at most 1.2x);
// - a screenshot of that page (first frame and PNG file) against the cropped decode, Cairo's
//   scaling and a PNG made by libdeflate at level 1 on one thread (target: at most 1.2x);
// - the PNG of a whole home-screen frame against libdeflate at level 1 with the same filter on
//   one thread (target: at most 0.4x: the project's writer compresses strips on every CPU);
// - the peak memory one such screenshot adds, taken in a process of its own as `lumiora-sim
//   screenshot` takes it, against the output frame plus the visible region's decoded pixels
//   (target: at most 1.5x);
// - one frame of the animation clock with 100 UIView animations live (CAAnimationClock::tick
//   samples every one of them at the frame's time), against the warm home-screen frame (target:
//   at most 2 % of it).

#include <render/PngFile.h>
#include <render/Renderer.h>
#include <render/ScaledImageCache.h>
#include <testing/TemporaryDeviceRoot.h>

#include <Foundation/NSData.h>
#include <ImageIO/DecodedImageCache.h>
#include <ImageIO/ImageDecoder.h>
#include <ImageIO/ImageHeader.h>
#include <ImageIO/PngEncoder.h>
#include <QuartzCore/CAAnimationClock.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIBlurEffect.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIFont.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIImageView.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIScrollView.h>
#include <UIKit/UIView.h>
#include <UIKit/UIVisualEffectView.h>
#include <UIKit/UIWindow.h>

#include "ChildProcess.h"
#include "Comparison.h"
#include "PhotoMaker.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <libdeflate.h>
#include <sched.h>
#include <turbojpeg.h>

#include <cstdio> // jpeglib.h wants FILE
#include <jpeglib.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

using bench::makePhoto;

Ref<UIImage> imageOf(const std::vector<uint8_t>& bytes) {
    return UIImage::imageWithData(NSData::dataWithBytes_length(bytes.data(), bytes.size()).get());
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
    // The main screen's window: the status bar is drawn over it.
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame({{0, 0}, kScreen});

    HomeScreen() {
        for (uint32_t i = 0; i < 8; ++i)
            artwork.push_back(imageOf(makePhoto(256, 256, i + 1)));
        window->setHidden(false);
        window->setBackgroundColor(UIColor::blackColor());
        window->addSubview(wallpaperView(wallpaper.get(), 0).get());
        static const char* names[] = {"Mail",  "Photos", "Camera", "Maps",     "Clock", "Weather",
                                      "Notes", "Music",  "Wallet", "Settings", "Files", "Books"};
        for (int i = 0; i < 24; ++i) {
            const CGPoint origin{27 + (i % 4) * 93.0, 70 + (i / 4) * 100.0};
            addIcon(window.get(), artwork[size_t(i) % artwork.size()].get(), origin, names[i % 12]);
        }
        // The dock as SpringBoard makes it: a platter of the system's ultra-thin blurred
        // material, the wallpaper showing through softened, the icons over it.
        Ref<UIView> dock = UIView::alloc()->initWithFrame({{12, 738}, {366, 94}});
        Ref<UIVisualEffectView> platter = UIVisualEffectView::alloc()->initWithEffect(
            UIBlurEffect::effectWithStyle(UIBlurEffectStyleSystemUltraThinMaterialLight).get());
        platter->setFrame(dock->bounds());
        platter->layer()->setCornerRadius(32);
        platter->layer()->setCornerCurve(kCACornerCurveContinuous);
        platter->setClipsToBounds(true);
        dock->addSubview(platter.get());
        window->addSubview(dock.get());
        for (int i = 0; i < 4; ++i)
            addIcon(dock.get(), artwork[size_t(i)].get(), {15 + i * 93.0, 17}, nullptr);
    }
};

// Wallpaper files on a device root, as the home screen finds them.
struct Pages {
    testsupport::TemporaryDeviceRoot root{"render_bench"};
    std::vector<std::string> paths;

    Pages() {
        for (int page = 0; page < kPages; ++page) {
            const std::string path =
                "/var/NUV/Zentrova/Lumiora/Wallpaper" + std::to_string(page) + ".png";
            root.writeFile(path, makePhoto(kPhotoWidth, kPhotoHeight, 100 + page));
            paths.push_back(path);
        }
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
bench::Turns compare(benchmark::State& state, const std::string& name, double target,
                     Prepare prepare, Ours ours, Reference reference) {
    const bench::Turns turns = bench::runInTurns(state, prepare, ours, reference, true);
    state.counters["ours_ms"] = turns.meanOursNs() / 1e6;
    state.counters["reference_ms"] = turns.meanReferenceNs() / 1e6;
    bench::record(state, name, turns.ratioOfSums(), target);
    return turns;
}

// libjpeg-turbo's decode of only the columns and rows of `region` (pixels of the output at
// `scaleEighths`/8 of full size), as a program that shows part of a photo does it: the crop
// widened to whole blocks by the library, the rows above skipped. Returns rows of
// `decodedWidth` BGRA pixels starting at column `decodedX`.
struct CroppedDecode {
    std::unique_ptr<uint8_t[]> pixels;
    int x = 0, width = 0, height = 0;
};

CroppedDecode croppedDecode(const std::vector<uint8_t>& jpeg, int scaleEighths,
                            imageio::PixelRect region) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = unsigned(scaleEighths);
    cinfo.scale_denom = 8;
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    JDIMENSION x = JDIMENSION(region.x), width = JDIMENSION(region.width);
    jpeg_crop_scanline(&cinfo, &x, &width);
    if (region.y > 0) jpeg_skip_scanlines(&cinfo, JDIMENSION(region.y));
    CroppedDecode out{std::unique_ptr<uint8_t[]>(new uint8_t[size_t(width) * 4 * region.height]),
                      int(x), int(width), region.height};
    for (int row = 0; row < region.height; ++row) {
        JSAMPROW line = out.pixels.get() + size_t(row) * width * 4;
        jpeg_read_scanlines(&cinfo, &line, 1);
    }
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

void appendChunk(std::vector<uint8_t>& png, const char* type, const uint8_t* data, size_t size) {
    for (const int shift : {24, 16, 8, 0})
        png.push_back(uint8_t(size >> shift));
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data, data + size);
    uint32_t crc = uint32_t(libdeflate_crc32(0, type, 4));
    crc = uint32_t(libdeflate_crc32(crc, data, size));
    for (const int shift : {24, 16, 8, 0})
        png.push_back(uint8_t(crc >> shift));
}

// The PNG a program makes of an opaque frame with libdeflate on one thread: RGB rows, each
// Sub-filtered (what the project's writer does at its fast level), one zlib stream.
std::vector<uint8_t> libdeflatePng(const imageio::PixelBuffer& frame, libdeflate_compressor* c) {
    const size_t line = size_t(frame.width()) * 3;
    std::vector<uint8_t> raw((line + 1) * size_t(frame.height()));
    std::vector<uint8_t> rgb(line);
    for (int y = 0; y < frame.height(); ++y) {
        const uint8_t* in = frame.row(y);
        for (int x = 0; x < frame.width(); ++x) {
            uint32_t argb;
            std::memcpy(&argb, in + size_t(x) * 4, 4);
            rgb[size_t(x) * 3] = uint8_t(argb >> 16);
            rgb[size_t(x) * 3 + 1] = uint8_t(argb >> 8);
            rgb[size_t(x) * 3 + 2] = uint8_t(argb);
        }
        uint8_t* out = raw.data() + size_t(y) * (line + 1);
        out[0] = 1; // Sub
        for (size_t i = 0; i < line; ++i)
            out[1 + i] = uint8_t(rgb[i] - (i >= 3 ? rgb[i - 3] : 0));
    }
    std::vector<uint8_t> z(libdeflate_zlib_compress_bound(c, raw.size()));
    z.resize(libdeflate_zlib_compress(c, raw.data(), raw.size(), z.data(), z.size()));
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const uint8_t header[13] = {uint8_t(frame.width() >> 24),
                                uint8_t(frame.width() >> 16),
                                uint8_t(frame.width() >> 8),
                                uint8_t(frame.width()),
                                uint8_t(frame.height() >> 24),
                                uint8_t(frame.height() >> 16),
                                uint8_t(frame.height() >> 8),
                                uint8_t(frame.height()),
                                8,
                                2,
                                0,
                                0,
                                0};
    appendChunk(png, "IHDR", header, sizeof header);
    appendChunk(png, "IDAT", z.data(), z.size());
    appendChunk(png, "IEND", nullptr, 0);
    return png;
}

HomeScreen* g_home = nullptr;
Pages* g_pages = nullptr;

void BM_HomeScreenFrame(benchmark::State& state) {
    HomeScreen& home = *g_home;
    // Warm: a first frame decodes the wallpaper and icons, a second keeps their upright copies
    // (a picture drawn once keeps none).
    for (int frame = 0; frame < 2; ++frame)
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
    const bench::Turns turns = compare(
        state, "home-screen frame (warm, blurred dock) vs Cairo painting the wallpaper", 1.3, [] {},
        [&] {
            auto pixels = render::Renderer::renderView(home.window.get(), kScale);
            benchmark::DoNotOptimize(pixels->data());
        },
        [&] {
            // Into a buffer made as the renderer makes its own (uninitialised, not cleared), so
            // that the ratio is the renderer's own cost.
            std::optional<imageio::PixelBuffer> pixels = imageio::PixelBuffer::allocate(
                {int(kScreen.width * kScale), int(kScreen.height * kScale)});
            cairo_surface_t* target = cairo_image_surface_create_for_data(
                pixels->data(), CAIRO_FORMAT_ARGB32, pixels->width(), pixels->height(),
                pixels->stride());
            cairo_t* cr = cairo_create(target);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(cr, source, x, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_finish(target);
            cairo_surface_destroy(target);
            benchmark::DoNotOptimize(pixels->data());
        });
    cairo_surface_destroy(source);
    bench::recordFigure("warm home-screen frame", turns.meanOursNs() / 1e6, "ms");
}

void clearImageCaches() {
    imageio::DecodedImageCache::shared().removeAll();
    render::ScaledImageCache::shared().removeAll();
}

// The part of a photo's decode that an aspect fill of it onto the screen shows, as a plain
// program gets it: libjpeg-turbo decodes only those rows and columns, at the scale the renderer
// picks, and Cairo scales them into the frame.
struct CroppedFill {
    imageio::PixelSize drawn, decoded, output;
    int scaleEighths = 8;
    imageio::PixelRect region;

    CroppedFill(const std::vector<uint8_t>& jpeg, imageio::PixelSize photo) {
        output = {int(kScreen.width * kScale), int(kScreen.height * kScale)};
        const double cover =
            std::max(double(output.width) / photo.width, double(output.height) / photo.height);
        drawn = {int(std::lround(photo.width * cover)), int(std::lround(photo.height * cover))};
        decoded = imageio::ImageDecoder::decodedSize(*imageio::ImageHeader::read(jpeg), drawn);
        scaleEighths = int(std::lround(8.0 * decoded.width / photo.width));
        const double sx = double(decoded.width) / drawn.width;
        const double sy = double(decoded.height) / drawn.height;
        const double offX = (drawn.width - output.width) / 2.0;
        const double offY = (drawn.height - output.height) / 2.0;
        const int x0 = int(std::floor(offX * sx)), y0 = int(std::floor(offY * sy));
        const int x1 = std::min(decoded.width, int(std::ceil((offX + output.width) * sx)));
        const int y1 = std::min(decoded.height, int(std::ceil((offY + output.height) * sy)));
        region = {x0, y0, x1 - x0, y1 - y0};
    }

    imageio::PixelBuffer frame(const std::vector<uint8_t>& jpeg) const {
        const CroppedDecode part = croppedDecode(jpeg, scaleEighths, region);
        cairo_surface_t* source = cairo_image_surface_create_for_data(
            part.pixels.get(), CAIRO_FORMAT_ARGB32, part.width, part.height, part.width * 4);
        imageio::PixelBuffer out = std::move(*imageio::PixelBuffer::allocate(output));
        cairo_surface_t* target = cairo_image_surface_create_for_data(
            out.data(), CAIRO_FORMAT_ARGB32, output.width, output.height, out.stride());
        cairo_t* cr = cairo_create(target);
        cairo_translate(cr, -(drawn.width - output.width) / 2.0,
                        -(drawn.height - output.height) / 2.0);
        cairo_scale(cr, double(drawn.width) / decoded.width, double(drawn.height) / decoded.height);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, source, part.x, region.y);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_finish(target);
        cairo_surface_destroy(target);
        cairo_surface_destroy(source);
        return out;
    }
};

void BM_FirstDrawOfTenPages(benchmark::State& state) {
    Pages& pages = *g_pages;
    const std::vector<uint8_t> page0 =
        pages.root.readFile(pages.paths[0]).value_or(std::vector<uint8_t>{});
    const CroppedFill fill(page0, {kPhotoWidth, kPhotoHeight});
    Ref<UIView> screen;
    uint64_t decodes = 0;
    const bench::Turns turns = compare(
        state, "first draw, 10 pages of 12 MP vs a cropped decode of the page seen + Cairo", 1.2,
        [&] {
            screen = pages.makeScreen();
            clearImageCaches();
        },
        [&] {
            const uint64_t misses = imageio::DecodedImageCache::shared().misses();
            auto pixels = render::Renderer::renderView(screen.get(), kScale);
            benchmark::DoNotOptimize(pixels->data());
            decodes += imageio::DecodedImageCache::shared().misses() - misses;
        },
        [&] { benchmark::DoNotOptimize(fill.frame(page0).data()); });
    state.counters["decodes_per_frame"] =
        double(decodes) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    bench::recordFigure("first draw of 10 wallpaper pages", turns.meanOursNs() / 1e6, "ms");
}

constexpr const char* kLandscapePath = "/var/NUV/Zentrova/Lumiora/Landscape.png";

// A page whose wallpaper is a 12-megapixel landscape photo, shown by aspect fill on the portrait
// screen: 35 % of it is seen.
struct LandscapePage {
    std::vector<uint8_t> bytes;
    std::string hostFile;

    explicit LandscapePage(const Pages& pages) {
        bytes = makePhoto(kPhotoHeight, kPhotoWidth, 7);
        hostFile = pages.root.host(kLandscapePath);
        pages.root.writeFile(kLandscapePath, bytes);
    }

    static Ref<UIView> makeScreen() {
        Ref<UIView> window = UIView::alloc()->initWithFrame({{0, 0}, kScreen});
        Ref<UIImage> image = UIImage::imageWithContentsOfFile(kLandscapePath);
        window->addSubview(wallpaperView(image.get(), 0).get());
        return window;
    }

    static imageio::PixelSize visibleSize() {
        return {int(kScreen.width * kScale), int(kScreen.height * kScale)};
    }
};

LandscapePage* g_landscape = nullptr;

void BM_FirstFrameAspectFillLandscape(benchmark::State& state) {
    LandscapePage& page = *g_landscape;
    const CroppedFill fill(page.bytes, {kPhotoHeight, kPhotoWidth});
    Ref<UIView> screen;
    size_t decodedBytes = 0;
    compare(
        state, "first frame, landscape aspect fill vs a cropped decode at that scale + Cairo", 1.2,
        [&] {
            screen = page.makeScreen();
            clearImageCaches();
        },
        [&] {
            auto pixels = render::Renderer::renderView(screen.get(), kScale);
            benchmark::DoNotOptimize(pixels->data());
            decodedBytes = imageio::DecodedImageCache::shared().usedBytes();
        },
        [&] { benchmark::DoNotOptimize(fill.frame(page.bytes).data()); });
    const imageio::PixelSize visible = LandscapePage::visibleSize();
    const double visiblePixels = double(visible.width) * visible.height;
    state.counters["decoded_pixels"] = double(decodedBytes / 4);
    state.counters["visible_pixels_at_drawn_scale"] = visiblePixels;
    state.counters["whole_pixels_at_decode_scale"] =
        double(fill.decoded.width) * fill.decoded.height;
    bench::record(state, "first frame, decoded pixels vs the visible region's at the drawn scale",
                  double(decodedBytes / 4) / visiblePixels, 1.2);
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
    std::fclose(file);
}

// A screenshot as `lumiora-sim screenshot` takes it: the first frame of the page, then a PNG.
void BM_Screenshot(benchmark::State& state) {
    LandscapePage& page = *g_landscape;
    const CroppedFill fill(page.bytes, {kPhotoHeight, kPhotoWidth});
    const std::string shot = g_pages->root.path() + "/shot.png";
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(1), libdeflate_free_compressor);
    Ref<UIView> screen;
    const bench::Turns turns = bench::runInTurns(
        state,
        [&] {
            screen = page.makeScreen();
            clearImageCaches();
        },
        [&] {
            std::string error;
            if (!render::Renderer::writePNG(screen.get(), shot, kScale, &error)) std::abort();
        },
        [&] {
            // No views: the part seen decoded and scaled with Cairo, the PNG made by libdeflate.
            writeFile(shot, libdeflatePng(fill.frame(page.bytes), compressor.get()));
        },
        true);
    state.counters["ours_ms"] = turns.meanOursNs() / 1e6;
    state.counters["reference_ms"] = turns.meanReferenceNs() / 1e6;
    bench::record(state, "screenshot of a 12 MP page vs cropped decode + Cairo + libdeflate PNG",
                  turns.ratioOfSums(), 1.2);
    bench::recordFigure("screenshot of a 12 MP wallpaper page", turns.meanOursNs() / 1e6, "ms");
}

// The PNG of a whole frame, the home screen's, against libdeflate at the same level with the same
// filter on one thread: what the project's writer gains by its strips.
void BM_PngOfAFrame(benchmark::State& state) {
    HomeScreen& home = *g_home;
    const std::optional<imageio::PixelBuffer> frame =
        render::Renderer::renderView(home.window.get(), kScale);
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(1), libdeflate_free_compressor);
    size_t ours = 0, reference = 0;
    const bench::Turns turns = bench::runInTurns(
        state, [] {}, [&] { ours = imageio::PngEncoder::encode(*frame)->size(); },
        [&] { reference = libdeflatePng(*frame, compressor.get()).size(); }, true);
    state.counters["ours_ms"] = turns.meanOursNs() / 1e6;
    state.counters["reference_ms"] = turns.meanReferenceNs() / 1e6;
    state.counters["ours_bytes"] = double(ours);
    state.counters["reference_bytes"] = double(reference);
    bench::record(state, "PNG of a 1170x2532 frame vs libdeflate level 1, one thread, Sub",
                  turns.ratioOfSums(), 0.4);
    bench::recordFigure("PNG of a 1170x2532 frame", turns.meanOursNs() / 1e6, "ms");
}

// The flag that has this program take one screenshot and report its peak (screenshotPeakChild).
constexpr const char* kOneScreenshotFlag = "--one-screenshot";

// In a process started for it: the landscape page's screen made, then one screenshot to `shot`;
// prints the memory the screenshot added at its peak and the decoded pixels kept, in bytes.
int screenshotPeakChild(const std::string& shot) {
    Ref<UIView> screen = LandscapePage::makeScreen();
    const double before = bench::statusBytes("VmRSS:");
    if (!render::Renderer::writePNG(screen.get(), shot, kScale, nullptr)) return 1;
    std::printf("%.0f %zu\n", bench::statusBytes("VmHWM:") - before,
                imageio::DecodedImageCache::shared().usedBytes());
    return 0;
}

// The memory one screenshot adds at its peak, taken in a process of its own, as `lumiora-sim
// screenshot` takes one: a process that ran the other benchmarks would serve some of it from
// memory their freed buffers left behind, more or less depending on which ran.
double peakAddedByOneScreenshot(const std::string& shot, size_t& decodedBytes) {
    const std::string answer = bench::runSelf({kOneScreenshotFlag, shot});
    double peak = 0;
    if (std::sscanf(answer.c_str(), "%lf %zu", &peak, &decodedBytes) != 2) std::abort();
    return peak;
}

void BM_ScreenshotPeakMemory(benchmark::State& state) {
    const std::string shot = g_pages->root.path() + "/shot.png";
    clearImageCaches();
    std::vector<double> peaks;
    size_t decodedBytes = 0;
    for (auto _ : state)
        peaks.push_back(peakAddedByOneScreenshot(shot, decodedBytes));
    std::sort(peaks.begin(), peaks.end());
    const double peak = peaks[peaks.size() / 2];
    const imageio::PixelSize output = LandscapePage::visibleSize();
    const double floor = double(output.width) * output.height * 4 + double(decodedBytes);
    state.counters["peak_added_MiB"] = peak / (1 << 20);
    state.counters["frame_plus_visible_decode_MiB"] = floor / (1 << 20);
    bench::record(state, "screenshot peak memory vs the frame plus the visible region decoded",
                  peak / floor, 1.5);
}

void BM_AnimationFrame(benchmark::State& state) {
    HomeScreen& home = *g_home;
    for (int frame = 0; frame < 2; ++frame)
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
                case 0:
                    v->setAlpha(0.2);
                    break;
                case 1:
                    v->setCenter({300, 400});
                    break;
                case 2:
                    v->setBounds({{0, 0}, {80, 20}});
                    break;
                case 3:
                    v->setTransform(CGAffineTransformMakeRotation(1));
                    break;
                default:
                    v->setBackgroundColor(UIColor::redColor());
                    break;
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
    if (argc == 3 && std::string(argv[1]) == kOneScreenshotFlag)
        return screenshotPeakChild(argv[2]);
    benchmark::Initialize(&argc, argv);
    Pages pages;
    HomeScreen home;
    LandscapePage landscape(pages);
    g_pages = &pages;
    g_home = &home;
    g_landscape = &landscape;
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
    benchmark::RegisterBenchmark("render/first_frame_aspect_fill_landscape",
                                 BM_FirstFrameAspectFillLandscape)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("render/screenshot", BM_Screenshot)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0);
    benchmark::RegisterBenchmark("render/png_of_a_frame", BM_PngOfAFrame)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0);
    benchmark::RegisterBenchmark("render/screenshot_peak_memory", BM_ScreenshotPeakMemory)
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("render/animation_frame_100_live", BM_AnimationFrame)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::printComparisons();
    return 0;
}
