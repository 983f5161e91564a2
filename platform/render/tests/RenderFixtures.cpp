/*
 * Builds the views, images and pixel buffers that the renderer's tests share, and compares pixels.
 * Images go the whole way round: makePixels fills a buffer, jpegOf encodes it and imageOfBytes
 * loads the bytes, with solidJpeg joining the three. A helper that fails records a test failure
 * and still returns a value, so the calling test carries on.
 */
#include "RenderFixtures.h"

#include <render/Renderer.h>

#include <Foundation/NSData.h>
#include <ImageIO/JpegEncoder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace render::test {

bool near(uint32_t a, uint32_t b, int tolerance) {
    return channelDistance(a, b) <= tolerance;
}

std::string hex(uint32_t argb) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", argb);
    return text;
}

// The channels are used as they stand, without dividing by alpha. That is right for opaque words;
// a premultiplied half-transparent red, 0x80800000, would come out as a darker red at half alpha.
Ref<UIColor> colour(uint32_t argb) {
    return UIColor::colorWithRed_green_blue_alpha(((argb >> 16) & 0xFF) / 255.0,
                                                  ((argb >> 8) & 0xFF) / 255.0,
                                                  (argb & 0xFF) / 255.0, (argb >> 24) / 255.0);
}

Ref<UIView> makeView(CGRect frame, uint32_t background) {
    Ref<UIView> view = UIView::alloc()->initWithFrame(frame);
    if (background) view->setBackgroundColor(colour(background).get());
    return view;
}

imageio::PixelBuffer makePixels(int width, int height,
                                const std::function<uint32_t(int x, int y)>& pixel) {
    std::optional<imageio::PixelBuffer> pixels = imageio::PixelBuffer::allocate({width, height});
    // The failure is recorded here and a 1 x 1 buffer returned, so callers need no check of their
    // own; `pixel` is then not called.
    if (!pixels) {
        ADD_FAILURE() << "cannot allocate " << width << "x" << height;
        return std::move(*imageio::PixelBuffer::allocate({1, 1}));
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels->setPixel(x, y, pixel(x, y));
    return std::move(*pixels);
}

Bytes jpegOf(const imageio::PixelBuffer& pixels) {
    std::optional<Bytes> jpeg = imageio::JpegEncoder::encode(pixels, 0.95);
    if (!jpeg) ADD_FAILURE() << "JPEG encoding failed";
    return jpeg.value_or(Bytes{});
}

// Compares width x 4 bytes of each row, so padding at the end of a row, if the stride has some,
// cannot make equal pictures differ.
bool samePixels(const imageio::PixelBuffer& a, const imageio::PixelBuffer& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), size_t(a.width()) * 4) != 0) return false;
    return true;
}

Ref<UIImage> imageOfBytes(const Bytes& bytes) {
    Ref<UIImage> image = UIImage::imageWithData(NSData::dataWithBuffer(bytes).get());
    // The null image is still returned after the failure is recorded.
    if (!image) ADD_FAILURE() << "the image bytes do not load";
    return image;
}

Ref<UIImage> solidJpeg(int width, int height, uint32_t argb) {
    return imageOfBytes(jpegOf(makePixels(width, height, [argb](int, int) { return argb; })));
}

imageio::PixelBuffer renderOf(UIView* root, double scale) {
    std::string error;
    std::optional<imageio::PixelBuffer> pixels = Renderer::renderView(root, scale, &error);
    if (!pixels) {
        ADD_FAILURE() << "render failed: " << error;
        // A size that no normal scene has, so a test that compares sizes fails as well.
        return makePixels(1, 1, [](int, int) { return 0u; });
    }
    return std::move(*pixels);
}

} // namespace render::test
