#include "AllocationProbe.h"
#include "TestImages.h"

#include <ImageIO/ImageDecoder.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace imageio {
namespace {

using test::argb;
using test::Bytes;

struct Decoded {
    ImageHeader header;
    std::optional<PixelBuffer> pixels;
};

Decoded readAndDecode(const Bytes& bytes, PixelSize requested = {}) {
    const auto header = ImageHeader::read(bytes);
    EXPECT_TRUE(header.has_value());
    if (!header) return {};
    return {*header, ImageDecoder::decode(bytes, *header, requested)};
}

TEST(ImageDecoder, ScaledJpegDecodeCoversTheRequestWithTheSmallestFactor) {
    // 1000 x 750: TurboJPEG's factors n/8 give ceil(1000 n / 8) x ceil(750 n / 8).
    const Bytes jpeg = test::encodeJpeg(test::quadrantsRgb(1000, 750), 1000, 750);
    const ImageHeader header = *ImageHeader::read(jpeg);
    struct Case {
        std::string name;
        PixelSize requested;
        PixelSize expected;
    };
    const std::vector<Case> cases = {
        {"no request means full size", {0, 0}, {1000, 750}},
        {"one side zero means full size", {100, 0}, {1000, 750}},
        {"tiny request gets 1/8", {1, 1}, {125, 94}},
        {"exactly 1/8", {125, 94}, {125, 94}},
        {"one pixel over 1/8 wide gets 1/4", {126, 94}, {250, 188}},
        {"one pixel over 1/8 high gets 1/4", {125, 95}, {250, 188}},
        {"135 x 135 preview gets 1/4", {135, 135}, {250, 188}},
        {"3/8", {300, 10}, {375, 282}},
        {"half", {500, 375}, {500, 375}},
        {"5/8", {501, 1}, {625, 469}},
        {"3/4 driven by height", {1, 500}, {750, 563}},
        {"7/8", {800, 600}, {875, 657}},
        {"full size", {1000, 750}, {1000, 750}},
        {"larger than the image is never upscaled", {4000, 3000}, {1000, 750}},
        {"wider than the image", {1001, 1}, {1000, 750}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImageDecoder::decodedSize(header, c.requested), c.expected);
        const auto pixels = ImageDecoder::decode(jpeg, header, c.requested);
        ASSERT_TRUE(pixels.has_value());
        EXPECT_EQ(pixels->size(), c.expected);
        EXPECT_EQ(pixels->stride(), c.expected.width * 4);
        // The quadrants survive scaling, in the right places and channels.
        const int w = pixels->width(), h = pixels->height();
        EXPECT_LE(test::channelDistance(pixels->pixel(w / 4, h / 4), 0xFFFF0000), 8);
        EXPECT_LE(test::channelDistance(pixels->pixel(3 * w / 4, h / 4), 0xFF00FF00), 8);
        EXPECT_LE(test::channelDistance(pixels->pixel(w / 4, 3 * h / 4), 0xFF0000FF), 8);
        EXPECT_LE(test::channelDistance(pixels->pixel(3 * w / 4, 3 * h / 4), 0xFFFFFFFF), 8);
    }
}

TEST(ImageDecoder, JpegDecodesOpaqueInCairoChannelOrder) {
    struct Case {
        std::string name;
        test::JpegOptions options;
        bool grey;
    };
    const std::vector<Case> cases = {
        {"baseline 4:4:4", {}, false},
        {"baseline 4:2:0", {.subsampling = 2}, false},
        {"progressive", {.progressive = true}, false},
        {"greyscale", {.grey = true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d =
            readAndDecode(test::encodeJpeg(test::quadrantsRgb(64, 48), 64, 48, c.options));
        ASSERT_TRUE(d.pixels.has_value());
        ASSERT_EQ(d.pixels->size(), (PixelSize{64, 48}));
        // Greyscale keeps only red: full red becomes white, the rest black.
        const uint32_t red = c.grey ? 0xFFFFFFFF : 0xFFFF0000;
        const uint32_t green = c.grey ? 0xFF000000 : 0xFF00FF00;
        const uint32_t blue = c.grey ? 0xFF000000 : 0xFF0000FF;
        EXPECT_LE(test::channelDistance(d.pixels->pixel(8, 8), red), 6);
        EXPECT_LE(test::channelDistance(d.pixels->pixel(56, 8), green), 6);
        EXPECT_LE(test::channelDistance(d.pixels->pixel(8, 40), blue), 6);
        EXPECT_LE(test::channelDistance(d.pixels->pixel(56, 40), 0xFFFFFFFF), 6);
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(d.pixels->pixel(x, y) >> 24, 0xFFu);
        }
    }
}

TEST(ImageDecoder, PngDecodesFullSizePremultiplied) {
    struct Case {
        std::string name;
        test::PngImage png;
        std::vector<uint32_t> expected; // row-major words
    };
    std::vector<Case> cases;
    {
        test::PngImage rgba{.width = 4, .height = 1, .colorType = 6};
        rgba.pixels = {255, 0,   0,   255, // opaque red
                       255, 255, 255, 128, // half-transparent white
                       0,   0,   255, 0,   // fully transparent blue
                       200, 100, 50,  51}; // 20% alpha: 200*51/255 = 40, 20, 10
        cases.push_back(
            {"rgba 8-bit", rgba, {0xFFFF0000, argb(128, 128, 128, 128), 0, argb(51, 40, 20, 10)}});
    }
    {
        test::PngImage rgb{.width = 2, .height = 1, .colorType = 2};
        rgb.pixels = {10, 20, 30, 250, 240, 230};
        cases.push_back({"rgb 8-bit", rgb, {argb(255, 10, 20, 30), argb(255, 250, 240, 230)}});
    }
    {
        test::PngImage greyAlpha{.width = 2, .height = 1, .colorType = 4};
        greyAlpha.pixels = {200, 255, 200, 0x33};
        cases.push_back(
            {"grey + alpha", greyAlpha, {argb(255, 200, 200, 200), argb(0x33, 40, 40, 40)}});
    }
    {
        test::PngImage rgba16{.width = 1, .height = 1, .colorType = 6, .bitDepth = 16};
        // libspng takes 16-bit samples in host byte order.
        const uint16_t samples[4] = {0xFFFF, 0x8000, 0x0000, 0x8000};
        rgba16.pixels.resize(sizeof samples);
        std::memcpy(rgba16.pixels.data(), samples, sizeof samples);
        cases.push_back({"rgba 16-bit", rgba16, {argb(128, 128, 64, 0)}});
    }
    {
        test::PngImage palette{.width = 3, .height = 1, .colorType = 3};
        palette.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        palette.paletteAlpha = {255, 0}; // entry 2 has no tRNS entry: opaque
        palette.pixels = {0, 1, 2};
        cases.push_back({"palette with tRNS", palette, {0xFFFF0000, 0, 0xFF0000FF}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes png = test::encodePng(c.png);
        // PNG is decoded at full size whatever is asked.
        const Decoded d = readAndDecode(png, {1, 1});
        ASSERT_TRUE(d.pixels.has_value());
        EXPECT_EQ(d.header.format, ImageFormat::Png);
        EXPECT_EQ(ImageDecoder::decodedSize(d.header, {1, 1}),
                  (PixelSize{c.png.width, c.png.height}));
        ASSERT_EQ(d.pixels->size(), (PixelSize{c.png.width, c.png.height}));
        for (size_t i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE(i);
            const uint32_t got = d.pixels->pixel(int(i) % c.png.width, int(i) / c.png.width);
            // 16-bit to 8-bit and premultiplication may round differently by one.
            EXPECT_LE(test::channelDistance(got, c.expected[i]), 1)
                << std::hex << got << " vs " << c.expected[i];
            EXPECT_LE(got & 0xFF, got >> 24) << "premultiplied colour never exceeds alpha";
        }
    }
}

TEST(ImageDecoder, DamagedDataGivesNoImage) {
    const Bytes jpeg = test::encodeJpeg(test::gradientRgb(64, 64), 64, 64);
    const Bytes png = test::encodePng(
        {.width = 8, .height = 8, .colorType = 2, .pixels = Bytes(8 * 8 * 3, 0x40)});
    const ImageHeader jpegHeader = *ImageHeader::read(jpeg);
    const ImageHeader pngHeader = *ImageHeader::read(png);
    struct Case {
        std::string name;
        Bytes bytes;
        ImageHeader header;
    };
    Bytes pngBadCrc = png;
    pngBadCrc[pngBadCrc.size() - 20] ^= 0x55; // inside IDAT, so its CRC no longer matches
    Bytes jpegNoScan(jpeg.begin(), jpeg.begin() + ptrdiff_t(test::endOfFrameHeader(jpeg)));
    ImageHeader otherSize = jpegHeader;
    otherSize.width = 32;
    ImageHeader pngAsJpeg = pngHeader;
    pngAsJpeg.format = ImageFormat::Jpeg;
    const std::vector<Case> cases = {
        {"jpeg cut in half", Bytes(jpeg.begin(), jpeg.begin() + ptrdiff_t(jpeg.size() / 2)),
         jpegHeader},
        {"jpeg without its last byte", Bytes(jpeg.begin(), jpeg.end() - 1), jpegHeader},
        {"jpeg that ends after the frame header", jpegNoScan, jpegHeader},
        {"png cut in half", Bytes(png.begin(), png.begin() + ptrdiff_t(png.size() / 2)), pngHeader},
        {"png with a damaged IDAT", pngBadCrc, pngHeader},
        {"header of another size", jpeg, otherSize},
        {"png bytes under a jpeg header", png, pngAsJpeg},
        {"jpeg bytes under a png header", jpeg, {ImageFormat::Png, 64, 64, 1}},
        {"no bytes", {}, jpegHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ImageDecoder::decode(c.bytes, c.header).has_value());
        EXPECT_FALSE(ImageDecoder::decode(c.bytes, c.header, {8, 8}).has_value());
        EXPECT_TRUE(ImageDecoder::decode(jpeg, jpegHeader).has_value());
        EXPECT_TRUE(ImageDecoder::decode(png, pngHeader).has_value());
    }
}

TEST(ImageDecoder, EveryTruncatedJpegIsRefusedAndNothingReadsPastTheEnd) {
    const Bytes jpeg = test::encodeJpeg(test::gradientRgb(24, 16), 24, 16, {.progressive = true});
    const ImageHeader header = *ImageHeader::read(jpeg);
    ASSERT_TRUE(ImageDecoder::decode(jpeg, header).has_value());
    for (size_t length = 0; length < jpeg.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes prefix(jpeg.begin(), jpeg.begin() + ptrdiff_t(length));
        EXPECT_FALSE(ImageDecoder::decode(prefix, header).has_value());
    }
    // Failed calls leave the thread's decoder usable.
    EXPECT_TRUE(ImageDecoder::decode(jpeg, header).has_value());
}

TEST(ImageDecoder, OversizedImagesAreRefusedBeforeAnyPixelMemoryIsRequested) {
    // A PNG claiming 100000 x 100000 (40 GB decoded) with a few bytes of image data.
    Bytes png = test::encodePng({.width = 4, .height = 4, .colorType = 6, .pixels = Bytes(64, 1)});
    for (int i = 0; i < 2; ++i) {
        png[16 + 4 * i] = 0x00, png[17 + 4 * i] = 0x01, png[18 + 4 * i] = 0x86,
                     png[19 + 4 * i] = 0xA0;
    }
    EXPECT_FALSE(ImageHeader::read(png).has_value());
    // A caller that builds the header itself is held to the same budget.
    const ImageHeader forged{ImageFormat::Png, 100000, 100000, 1};
    const ImageHeader forgedJpeg{ImageFormat::Jpeg, 65535, 65535, 1};
    const Bytes jpeg = test::encodeJpeg(test::gradientRgb(16, 16), 16, 16);
    test::AllocationProbe::reset();
    EXPECT_FALSE(ImageDecoder::decode(png, forged).has_value());
    EXPECT_FALSE(ImageDecoder::decode(jpeg, forgedJpeg).has_value());
    EXPECT_FALSE(PixelBuffer::allocate({100000, 100000}).has_value());
    EXPECT_LT(test::AllocationProbe::largestArrayRequest(), size_t(1) << 20);
}

} // namespace
} // namespace imageio
