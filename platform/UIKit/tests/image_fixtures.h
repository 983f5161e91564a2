// Fixtures for the UIKit image tests, made in the test itself: JPEG through ImageIO's encoder, PNG
// through libspng, EXIF and size fields patched byte by byte.
#pragma once

#include <ImageIO/PixelBuffer.h>
#include <testing/TemporaryDeviceRoot.h>

#include <cstdint>
#include <string>
#include <vector>

namespace uikit::test {

using Bytes = std::vector<uint8_t>;
using testsupport::TemporaryDeviceRoot;

// Opaque colours (0xAARRGGBB) of the four quadrants of quadrantPixels.
inline constexpr uint32_t kTopLeft = 0xffff0000;     // red
inline constexpr uint32_t kTopRight = 0xff00ff00;    // green
inline constexpr uint32_t kBottomLeft = 0xff0000ff;  // blue
inline constexpr uint32_t kBottomRight = 0xffffffff; // white

// Four solid quadrants; `seed` tints one pixel row so that images of the same size differ in
// content (and so in digest).
imageio::PixelBuffer quadrantPixels(int width, int height, uint32_t seed = 0);

Bytes jpegOf(int width, int height, uint32_t seed = 0);
// A JPEG of one opaque colour (0xAARRGGBB).
Bytes solidJpegOf(int width, int height, uint32_t colour);
// `jpeg` made `size` bytes long by a comment segment right after its SOI marker; `size` must be
// at least 4 more than jpeg.size().
Bytes jpegPaddedTo(const Bytes& jpeg, size_t size);
Bytes pngOf(int width, int height, uint32_t seed = 0);

// `jpeg` with an APP1 Exif block carrying `orientation` right after its SOI marker.
Bytes withExifOrientation(const Bytes& jpeg, uint16_t orientation);
// `jpeg` with the size in its frame header replaced (nothing else changes).
Bytes jpegClaimingSize(const Bytes& jpeg, uint16_t width, uint16_t height);
// `png` with the size in its IHDR chunk replaced (nothing else changes).
Bytes pngClaimingSize(const Bytes& png, uint32_t width, uint32_t height);

// True when two colours are within `tolerance` on every channel (JPEG is lossy).
bool nearColour(uint32_t a, uint32_t b, int tolerance = 24);

} // namespace uikit::test
