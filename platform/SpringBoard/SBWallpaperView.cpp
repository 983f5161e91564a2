#include <SpringBoard/SBWallpaperView.h>

#include <ImageIO/PixelBuffer.h>
#include <UIKit/UIImage.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

OBJC_IMPLEMENT(SBWallpaperView)

namespace {

// One premultiplied, opaque ARGB32 pixel from components in 0..1. Adding a half and truncating
// rounds as lround does for these non-negative values, without a library call per channel.
uint32_t pixel(double r, double g, double b) {
    auto c = [](double v) { return uint32_t(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
    return 0xff000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// exp(-(du^2 + dv^2) k) = exp(-du^2 k) exp(-dv^2 k): each glow is one table per column times one
// per row, so a launch computes a few thousand exponentials instead of two for every pixel.
std::vector<double> falloff(int count, double centre, double k) {
    std::vector<double> table(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double d = double(i) / count - centre;
        table[size_t(i)] = std::exp(-d * d * k);
    }
    return table;
}

std::shared_ptr<const imageio::PixelBuffer> paint(int width, int height) {
    std::optional<imageio::PixelBuffer> buffer = imageio::PixelBuffer::allocate({width, height});
    if (!buffer) return nullptr;
    const std::vector<double> aColumns = falloff(width, 0.2, 9), aRows = falloff(height, 0.25, 9);
    const std::vector<double> bColumns = falloff(width, 0.85, 7), bRows = falloff(height, 0.8, 7);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(buffer->row(y));
        const double v = double(y) / height;
        const double aRow = aRows[size_t(y)], bRow = bRows[size_t(y)];
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            const double t = (u + v) / 2;
            // Navy to plum, lifted by a teal glow high on the left and a rose one low on the right.
            const double glowA = aColumns[size_t(x)] * aRow;
            const double glowB = bColumns[size_t(x)] * bRow;
            row[x] = pixel(0.08 + 0.30 * t + 0.10 * glowA + 0.45 * glowB,
                           0.10 + 0.05 * t + 0.35 * glowA + 0.15 * glowB,
                           0.28 + 0.22 * t + 0.35 * glowA + 0.25 * glowB);
        }
    }
    return std::make_shared<const imageio::PixelBuffer>(std::move(*buffer));
}

} // namespace

Ref<SBWallpaperView> SBWallpaperView::wallpaperWithFrame(CGRect frame, double scale) {
    Ref<SBWallpaperView> view =
        static_cast<SBWallpaperView*>(SBWallpaperView::alloc()->initWithFrame(frame));
    // Half the screen's pixel density is plenty for a smooth gradient and keeps launch quick.
    const double density = std::max(1.0, scale / 2);
    const int width = std::max(1, int(std::lround(CGRectGetWidth(frame) * density)));
    const int height = std::max(1, int(std::lround(CGRectGetHeight(frame) * density)));
    // Painted when first drawn, not at launch: pages with wallpapers of their own may cover it.
    view->setImage(UIImage::imageWithPixelsMadeBy(
        {width, height}, density, [width, height] { return paint(width, height); }));
    view->setContentMode(UIViewContentModeScaleAspectFill);
    view->setClipsToBounds(true);
    return view;
}
