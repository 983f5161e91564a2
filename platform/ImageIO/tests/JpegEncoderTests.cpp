/*
 * Encodes pixel buffers to JPEG and checks the result mostly by decoding it again, with a
 * tolerance because the compression is lossy. decodeAll runs the file through ImageHeader and then
 * ImageDecoder, which takes the header that was read. The quality mapping is also tested alone,
 * and a buffer emptied by a move has to be refused.
 */
#include "TestImages.h"

#include <ImageIO/ImageDecoder.h>
#include <ImageIO/ImageHeader.h>
#include <ImageIO/JpegEncoder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace imageio {
namespace {

using test::argb;
using test::Bytes;

PixelBuffer gradientBuffer(int w, int h) {
    auto buffer = PixelBuffer::allocate({w, h});
    EXPECT_TRUE(buffer.has_value());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Both sides must be at least 2, as w - 1 and h - 1 are divisors. With w = 64, red
            // runs from 0 at x = 0 to 255 at x = 63.
            buffer->setPixel(x, y, argb(255, 255 * x / (w - 1), 255 * y / (h - 1), 128));
        }
    }
    return std::move(*buffer);
}

// Returns a value and so cannot use ASSERT, which needs a void function; the failed EXPECT is
// recorded and nullopt lets the caller's own ASSERT stop the test.
std::optional<PixelBuffer> decodeAll(const std::vector<uint8_t>& jpeg) {
    const auto header = ImageHeader::read(jpeg);
    EXPECT_TRUE(header.has_value());
    if (!header) return std::nullopt;
    EXPECT_EQ(header->format, ImageFormat::Jpeg);
    EXPECT_EQ(header->orientation, 1);
    return ImageDecoder::decode(jpeg, *header);
}

TEST(JpegEncoder, OutputIsAJpegThatDecodesBackToSimilarPixels) {
    const PixelBuffer source = gradientBuffer(64, 48);
    const auto jpeg = JpegEncoder::encode(source, 0.8);
    ASSERT_TRUE(jpeg.has_value());
    ASSERT_GE(jpeg->size(), 2u);
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8);
    const auto decoded = decodeAll(*jpeg);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->size(), source.size());
    double total = 0;
    int worst = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int d = test::channelDistance(decoded->pixel(x, y), source.pixel(x, y));
            total += d;
            worst = std::max(worst, d);
        }
    }
    // The mean catches a small shift over the whole image; the maximum catches a single bad spot
    // that the mean would hide among 3072 pixels.
    EXPECT_LT(total / (64 * 48), 3.0);
    EXPECT_LT(worst, 16);
}

TEST(JpegEncoder, OrientationIsAppliedToThePixelsAndNotTagged) {
    // Solid 8 x 8 blocks in the corners, large enough to survive compression.
    const int w = 48, h = 32;
    auto source = PixelBuffer::allocate({w, h});
    ASSERT_TRUE(source.has_value());
    source->fill(0xFF808080);
    const auto block = [&](int x0, int y0, uint32_t colour) {
        for (int y = y0; y < y0 + 8; ++y) {
            for (int x = x0; x < x0 + 8; ++x)
                source->setPixel(x, y, colour);
        }
    };
    block(0, 0, 0xFFFF0000);     // red top-left
    block(w - 8, 0, 0xFF0000FF); // blue top-right
    block(0, h - 8, 0xFF00FF00); // green bottom-left
    struct Case {
        std::string name;
        int orientation;
        PixelSize size;
        // Where the red and blue blocks' centres are shown.
        int redX, redY, blueX, blueY;
    };
    // The blocks have their centres 4 pixels in from the edges. For 6, stored (x, y) is shown at
    // (h - 1 - y, x), so red at (4, 4) goes to (27, 4), inside the block around (h - 4, 4) = (28,
    // 4). Red and blue together tell the four orientations apart.
    const std::vector<Case> cases = {
        {"1", 1, {w, h}, 4, 4, w - 4, 4},
        {"3 half turn", 3, {w, h}, w - 4, h - 4, 4, h - 4},
        {"6 quarter turn clockwise", 6, {h, w}, h - 4, 4, h - 4, w - 4},
        {"8 quarter turn counter-clockwise", 8, {h, w}, 4, w - 4, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto jpeg = JpegEncoder::encode(*source, 0.9, c.orientation);
        ASSERT_TRUE(jpeg.has_value());
        const auto decoded = decodeAll(*jpeg);
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(decoded->size(), c.size);
        EXPECT_LE(test::channelDistance(decoded->pixel(c.redX, c.redY), 0xFFFF0000), 24);
        EXPECT_LE(test::channelDistance(decoded->pixel(c.blueX, c.blueY), 0xFF0000FF), 24);
    }
}

TEST(JpegEncoder, QualityMapsToTurboJpegQuality) {
    struct Case {
        std::string name;
        double quality;
        int expected;
    };
    // The expected values are quality times 100, rounded and then held to 1 to 100: 0.555 gives
    // 55.5 and so 56, while 0.004 gives 0.4, which rounds to 0 and is raised to 1.
    const std::vector<Case> cases = {
        {"0.8", 0.8, 80},
        {"1", 1.0, 100},
        {"0 is the lowest quality, not an error", 0.0, 1},
        {"0.555 rounds", 0.555, 56},
        {"0.004 still gives 1", 0.004, 1},
        {"above 1 clamps", 1.5, 100},
        {"negative clamps", -2.0, 1},
        {"NaN counts as 0", std::numeric_limits<double>::quiet_NaN(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JpegEncoder::turboJpegQuality(c.quality), c.expected);
    }
    // And the mapped quality reaches the encoder: a busy image grows with it.
    auto noisy = PixelBuffer::allocate({64, 64});
    ASSERT_TRUE(noisy.has_value());
    uint32_t seed = 12345;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Unsigned arithmetic wraps, and the fixed start value makes the noise the same on
            // each run. The upper 24 bits fill the colour channels, as the low bits of such a
            // generator repeat after few steps.
            seed = seed * 1664525u + 1013904223u;
            noisy->setPixel(x, y, 0xFF000000 | (seed >> 8));
        }
    }
    const auto low = JpegEncoder::encode(*noisy, 0.2);
    const auto high = JpegEncoder::encode(*noisy, 0.95);
    ASSERT_TRUE(low && high);
    EXPECT_LT(low->size() * 2, high->size());
}

TEST(JpegEncoder, TransparentPixelsComeOutBlackAndEmptyBuffersFail) {
    auto source = PixelBuffer::allocate({16, 16});
    ASSERT_TRUE(source.has_value());
    source->fill(0); // fully transparent, premultiplied
    const auto jpeg = JpegEncoder::encode(*source, 0.8);
    ASSERT_TRUE(jpeg.has_value());
    const auto decoded = decodeAll(*jpeg);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_LE(test::channelDistance(decoded->pixel(8, 8), 0xFF000000), 2);

    // Takes the storage, which leaves source 0 x 0 with null data; both the plain call and the one
    // that has to turn the image must then return nothing.
    PixelBuffer moved = std::move(*source);
    EXPECT_EQ(source->size(), (PixelSize{0, 0}));
    EXPECT_EQ(source->data(), nullptr);
    EXPECT_FALSE(JpegEncoder::encode(*source, 0.8).has_value());
    EXPECT_FALSE(JpegEncoder::encode(*source, 0.8, 6).has_value());
}

} // namespace
} // namespace imageio
