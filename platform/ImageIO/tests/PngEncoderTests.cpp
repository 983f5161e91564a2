/*
 * Encodes buffers to PNG, decodes them again and compares pixels, exactly for opaque ones and
 * within one step for translucent red. Buffers hold premultiplied ARGB while PNG stores straight
 * alpha, so translucent colour passes through a division and a multiplication. The tests also look
 * at the colour type byte in the file and at the size of a flat image.
 */
#include <ImageIO/ImageDecoder.h>
#include <ImageIO/ImageHeader.h>
#include <ImageIO/PngEncoder.h>

#include <gtest/gtest.h>

#include <cmath>

namespace imageio {
namespace {

PixelBuffer solid(int width, int height, uint32_t argb) {
    PixelBuffer pixels = std::move(*PixelBuffer::allocate({width, height}));
    pixels.fill(argb);
    return pixels;
}

PixelBuffer decodedPng(const std::vector<uint8_t>& png) {
    const std::optional<ImageHeader> header = ImageHeader::read(png);
    EXPECT_TRUE(header);
    EXPECT_EQ(header->format, ImageFormat::Png);
    std::optional<PixelBuffer> decoded = ImageDecoder::decode(png, *header);
    EXPECT_TRUE(decoded);
    return decoded ? std::move(*decoded) : solid(1, 1, 0);
}

TEST(PngEncoderTest, OpaquePixelsRoundTripExactlyAtEveryLevelAndFiltering) {
    PixelBuffer pixels = solid(37, 23, 0);
    // x * 7 reaches 252 and y * 11 reaches 242, so neither spills into the next channel; x * y
    // goes up to 792 and is masked.
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            pixels.setPixel(x, y,
                            0xFF000000u | uint32_t(x * 7) << 16 | uint32_t(y * 11) << 8 |
                                uint32_t((x * y) & 0xFF));
    for (const PngEncoder::Filter filter :
         {PngEncoder::Filter::Adaptive, PngEncoder::Filter::None}) {
        for (const int level : {0, PngEncoder::kFastLevel, 3, PngEncoder::kDefaultZlibLevel, 9}) {
            SCOPED_TRACE(::testing::Message() << "level " << level << ", filter " << int(filter));
            const auto png = PngEncoder::encode(pixels, level, filter);
            ASSERT_TRUE(png);
            // Opaque pixels are written as RGB: colour type 2 in IHDR.
            EXPECT_EQ((*png)[25], 2);
            const PixelBuffer decoded = decodedPng(*png);
            ASSERT_EQ(decoded.size(), pixels.size());
            for (int y = 0; y < 23; ++y)
                for (int x = 0; x < 37; ++x)
                    ASSERT_EQ(decoded.pixel(x, y), pixels.pixel(x, y)) << x << "," << y;
        }
    }
}

TEST(PngEncoderTest, TranslucentPixelsKeepTheirAlphaAndComeBackPremultiplied) {
    // Half-transparent red, premultiplied: colour 0x80 of alpha 0x80 is full red.
    PixelBuffer pixels = solid(4, 4, 0x80800000);
    pixels.setPixel(0, 0, 0x00000000);
    pixels.setPixel(1, 0, 0xFF00FF00);
    const auto png = PngEncoder::encode(pixels);
    ASSERT_TRUE(png);
    // Offset 25 follows 8 signature bytes, 8 of chunk length and type, 4 of width, 4 of height and
    // 1 of depth. Colour type 6 is RGB with alpha.
    EXPECT_EQ((*png)[25], 6);
    const PixelBuffer decoded = decodedPng(*png);
    EXPECT_EQ(decoded.pixel(0, 0), 0u);
    EXPECT_EQ(decoded.pixel(1, 0), 0xFF00FF00u);
    const uint32_t red = decoded.pixel(2, 2);
    EXPECT_EQ(red >> 24, 0x80u);
    // Unpremultiplied, 0x80 at alpha 0x80 is 255; multiplied back it is 128 again, give or take
    // one for rounding.
    EXPECT_NEAR(double((red >> 16) & 0xFF), 0x80, 1);
    EXPECT_EQ(red & 0xFFFF, 0u);
}

TEST(PngEncoderTest, TheFastLevelIsSmallerThanRawAndEmptyBuffersFail) {
    PixelBuffer pixels = solid(256, 256, 0xFF204060);
    const auto fast = PngEncoder::encode(pixels);
    ASSERT_TRUE(fast);
    // Raw RGB would be 196,608 bytes; a fiftieth of that is 3932.
    EXPECT_LT(fast->size(), 256u * 256 * 3 / 50);
    PixelBuffer empty = std::move(pixels);
    EXPECT_FALSE(PngEncoder::encode(pixels)); // moved from: 0 x 0
}

} // namespace
} // namespace imageio
