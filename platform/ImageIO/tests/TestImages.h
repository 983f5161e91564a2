#pragma once

// Fixtures made in the test itself: JPEG through TurboJPEG, PNG through libspng's encoder,
// EXIF blocks built byte by byte.

#include <ImageIO/PixelBuffer.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace imageio::test {

using Bytes = std::vector<uint8_t>;
using Rgb = std::array<uint8_t, 3>;

// Packed RGB rows from a function of (x, y).
Bytes rgbImage(int width, int height, const std::function<Rgb(int x, int y)>& colour);

// A smooth diagonal gradient, the usual content of these tests.
Bytes gradientRgb(int width, int height);

// Four solid quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
Bytes quadrantsRgb(int width, int height);

struct JpegOptions {
    int quality = 95;
    int subsampling = 0; // TJSAMP_444
    bool progressive = false;
    bool grey = false; // encode the red channel as a one-component image
};

// Encodes packed RGB with TurboJPEG; fails the test (empty result) when TurboJPEG fails.
Bytes encodeJpeg(const Bytes& rgb, int width, int height, JpegOptions options = {});

// Ink values of one CMYK pixel as stored in the file.
using Cmyk = std::array<uint8_t, 4>;

// A `width` x `height` four-component JPEG of one colour, through libjpeg: with the Adobe
// marker or without, transformed to YCCK (which needs the marker) or stored as CMYK.
Bytes encodeCmykJpeg(int width, int height, Cmyk stored, bool adobe, bool ycck);

struct PngImage {
    int width = 0;
    int height = 0;
    uint8_t colorType = 6; // SPNG_COLOR_TYPE_TRUECOLOR_ALPHA
    uint8_t bitDepth = 8;
    Bytes pixels{};                                // packed rows as the colour type stores them
    std::vector<std::array<uint8_t, 3>> palette{}; // colour type 3 only
    Bytes paletteAlpha{};                          // tRNS for a palette, if any
};

Bytes encodePng(const PngImage& image);

// A TIFF body holding IFD0 with a Make entry and then the orientation entry (tag 0x0112).
Bytes tiffWithOrientation(bool bigEndian, uint16_t value, uint16_t type = 3, uint32_t count = 1);

// "Exif\0\0" followed by `tiff`.
Bytes exifPayload(std::span<const uint8_t> tiff);

// `jpeg` with an APP1 segment holding `payload` inserted at byte offset `at` (2 = right after
// SOI, as cameras write it).
Bytes withApp1(const Bytes& jpeg, std::span<const uint8_t> payload, size_t at = 2);

// Offset just past the SOF segment of `jpeg`: every shorter prefix lacks the frame header.
size_t endOfFrameHeader(const Bytes& jpeg);

// Offset of the first scan's SOS marker in `jpeg`, and just past that scan's header (where its
// entropy-coded data starts).
size_t startOfScanMarker(const Bytes& jpeg);
size_t endOfScanHeader(const Bytes& jpeg);

// A buffer of `width` x `height` grey pixels with a distinct opaque colour in each corner.
inline constexpr uint32_t kTopLeft = 0xFFFF0000;
inline constexpr uint32_t kTopRight = 0xFF00FF00;
inline constexpr uint32_t kBottomLeft = 0xFF0000FF;
inline constexpr uint32_t kBottomRight = 0xFFFFFF00;
inline constexpr uint32_t kGrey = 0xFF808080;
PixelBuffer cornerMarkedBuffer(int width, int height);

// Channel distance: the largest difference of any of A, R, G, B between two words.
int channelDistance(uint32_t a, uint32_t b);

// Packs r, g, b and alpha into a 0xAARRGGBB word.
constexpr uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

} // namespace imageio::test
