// Fixtures for the renderer's tests: view trees built in code, images encoded in the test, pixel
// comparisons (golden images: testing/GoldenImage.h).
#pragma once

#include <ImageIO/PixelBuffer.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIView.h>
#include <testing/GoldenImage.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace render::test {

using Bytes = std::vector<uint8_t>;

// Premultiplied 0xAARRGGBB of an opaque colour.
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return 0xFF000000u | r << 16 | g << 8 | b;
}
inline constexpr uint32_t kClear = 0;
inline constexpr uint32_t kWhite = rgb(255, 255, 255);
inline constexpr uint32_t kBlack = rgb(0, 0, 0);
inline constexpr uint32_t kRed = rgb(255, 0, 0);
inline constexpr uint32_t kGreen = rgb(0, 255, 0);
inline constexpr uint32_t kBlue = rgb(0, 0, 255);

using testsupport::channelDistance;
using testsupport::expectMatchesGolden;

bool near(uint32_t a, uint32_t b, int tolerance = 8);
// The same size and the same bytes in every pixel.
bool samePixels(const imageio::PixelBuffer& a, const imageio::PixelBuffer& b);
std::string hex(uint32_t argb);

// A fixed colour from a premultiplied opaque word.
Ref<UIColor> colour(uint32_t argb);

// A view of `frame` filled with `background` (none for 0).
Ref<UIView> makeView(CGRect frame, uint32_t background = 0);

// A buffer filled by `pixel(x, y)`.
imageio::PixelBuffer makePixels(int width, int height,
                                const std::function<uint32_t(int x, int y)>& pixel);
// JPEG bytes of `pixels`, at quality 0.95.
Bytes jpegOf(const imageio::PixelBuffer& pixels);
// A file-backed image of those bytes (decoded lazily through the shared cache, as from disk).
Ref<UIImage> imageOfBytes(const Bytes& bytes);
// A solid-colour JPEG image.
Ref<UIImage> solidJpeg(int width, int height, uint32_t argb);

// The tree under `root` rendered at `scale`; on failure a test failure and a 1 x 1 buffer.
imageio::PixelBuffer renderOf(UIView* root, double scale = 1);

} // namespace render::test
