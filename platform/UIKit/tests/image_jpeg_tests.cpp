#include "image_fixtures.h"

#include <Foundation/NSData.h>
#include <ImageIO/DecodedImageCache.h>
#include <ImageIO/HeifEncoder.h>
#include <ImageIO/ImageDecoder.h>
#include <ImageIO/ImageHeader.h>
#include <ImageIO/JpegEncoder.h>
#include <UIKit/UIImage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

using namespace uikit::test;
using imageio::PixelSize;

// Keeps the header beside the pixels, so a test can check the stored format and orientation as
// well as the picture.
struct Decoded {
    imageio::ImageHeader header;
    imageio::PixelBuffer pixels;
};

// Reads JPEG output back with ImageIO, independently of UIImage.
std::optional<Decoded> decodeBack(NSData* data) {
    // A nil representation, an unreadable header and a failed decode all end as an empty optional,
    // which callers assert on.
    if (!data) return std::nullopt;
    std::optional<imageio::ImageHeader> header = imageio::ImageHeader::read(data->span());
    if (!header) return std::nullopt;
    std::optional<imageio::PixelBuffer> pixels =
        imageio::ImageDecoder::decode(data->span(), *header);
    if (!pixels) return std::nullopt;
    return Decoded{*header, std::move(*pixels)};
}

// The four corners of a buffer, clockwise from the top left.
std::array<uint32_t, 4> corners(const imageio::PixelBuffer& p) {
    // Samples two pixels in from each edge, away from the border: a 40x30 buffer is read at
    // columns 2 and 37 and rows 2 and 27. Both sides must be at least 3 pixels long.
    const int r = p.width() - 3, b = p.height() - 3;
    return {p.pixel(2, 2), p.pixel(r, 2), p.pixel(r, b), p.pixel(2, b)};
}

// Reports each wrong corner without stopping, so one run shows whether the picture was turned,
// mirrored or just miscoloured.
void expectCorners(const imageio::PixelBuffer& pixels, std::array<uint32_t, 4> expected) {
    const std::array<uint32_t, 4> got = corners(pixels);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(nearColour(got[i], expected[i]))
            << "corner " << i << ": " << std::hex << got[i] << " want " << expected[i];
}

class JpegRepresentationTest : public ::testing::Test {
protected:
    // Google Test builds a new fixture for each test, so every test gets its own device root.
    TemporaryDeviceRoot root;
};

// Orientation must be applied to the pixels, not passed on as a tag. With EXIF 6 the stored 40x30
// picture is turned clockwise: its blue bottom-left corner moves to the top left, red goes to the
// top right, and the result is 30x40.
TEST_F(JpegRepresentationTest, FileImagesComeOutUprightAsJpeg) {
    const Bytes jpeg = jpegOf(40, 30, 21);
    // Displayed corners (clockwise from top left) for each stored orientation of the same
    // quadrants: red, green / blue, white as stored.
    struct Row {
        const char* name;
        Bytes bytes;
        PixelSize size;
        std::array<uint32_t, 4> corners;
    } rows[] = {
        {"JPEG, no orientation", jpeg, {40, 30}, {kTopLeft, kTopRight, kBottomRight, kBottomLeft}},
        {"JPEG, EXIF 6 (turned clockwise)",
         withExifOrientation(jpeg, 6),
         {30, 40},
         {kBottomLeft, kTopLeft, kTopRight, kBottomRight}},
        {"JPEG, EXIF 8 (turned counter-clockwise)",
         withExifOrientation(jpeg, 8),
         {30, 40},
         {kTopRight, kBottomRight, kBottomLeft, kTopLeft}},
        {"JPEG, EXIF 3 (upside down)",
         withExifOrientation(jpeg, 3),
         {40, 30},
         {kBottomRight, kBottomLeft, kTopLeft, kTopRight}},
        {"PNG", pngOf(40, 30, 21), {40, 30}, {kTopLeft, kTopRight, kBottomRight, kBottomLeft}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The same path is rewritten for each row, so a result kept from the previous row would
        // fail the checks. JPEG bytes are stored under a .png name too, so the format has to come
        // from the content.
        root.writeFile("/var/mobile/Media/DCIM/100APPLE/IMG.png", row.bytes);
        Ref<UIImage> image =
            UIImage::imageWithContentsOfFile("/var/mobile/Media/DCIM/100APPLE/IMG.png");
        ASSERT_TRUE(image);
        Ref<NSData> data = UIImageJPEGRepresentation(image, 0.8);
        ASSERT_TRUE(data);
        // Guards the two byte reads below, which check for the JPEG start marker ff d8.
        ASSERT_GE(data->length(), 2u);
        EXPECT_EQ(data->bytes()[0], 0xff);
        EXPECT_EQ(data->bytes()[1], 0xd8);
        std::optional<Decoded> back = decodeBack(data);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->header.format, imageio::ImageFormat::Jpeg);
        // Orientation 1 means no turn. Leaving the source's tag on pixels already turned would
        // make a reader turn them twice.
        EXPECT_EQ(back->header.orientation, 1);
        EXPECT_EQ(back->pixels.size(), row.size);
        expectCorners(back->pixels, row.corners);
        // Read back through UIImage, it shows at the size the original showed at.
        Ref<UIImage> reloaded = UIImage::imageWithData(data);
        ASSERT_TRUE(reloaded);
        EXPECT_EQ(reloaded->size(), image->size());
        EXPECT_EQ(reloaded->imageOrientation(), UIImageOrientationUp);
    }
}

// Whichever way the JPEG is made (a file shown as it is stored goes through the scanline
// transcoder, one turned by its orientation is decoded whole, turned and encoded), it reads as
// the file decoded, turned upright and encoded, within JPEG's rounding.
TEST_F(JpegRepresentationTest, EachOrientationReadsAsTheDecodedPhotoEncoded) {
    imageio::PixelBuffer photo = quadrantPixels(96, 64, 5);
    // Something finer than quadrants, so that rounding differences would show.
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            if ((x / 3 + y / 5) % 4 == 0)
                photo.setPixel(x, y,
                               0xFF000000u | uint32_t(x * 2) << 16 | uint32_t(y * 3) << 8 | 0x40);
    const std::optional<std::vector<uint8_t>> stored = imageio::JpegEncoder::encode(photo, 0.92);
    ASSERT_TRUE(stored);
    for (const uint16_t orientation : {1, 3, 6, 8}) {
        SCOPED_TRACE(orientation);
        const Bytes file = withExifOrientation(*stored, orientation);
        root.writeFile("/var/turned.png", file);
        imageio::DecodedImageCache::shared().removeAll();
        Ref<UIImage> image = UIImage::imageWithContentsOfFile("/var/turned.png");
        const std::optional<Decoded> made = decodeBack(UIImageJPEGRepresentation(image, 0.8));
        ASSERT_TRUE(made);
        const imageio::ImageHeader header = *imageio::ImageHeader::read(file);
        const std::optional<imageio::PixelBuffer> pixels =
            imageio::ImageDecoder::decode(file, header);
        ASSERT_TRUE(pixels);
        const std::optional<std::vector<uint8_t>> buffered =
            imageio::JpegEncoder::encode(*pixels, 0.8, orientation);
        ASSERT_TRUE(buffered);
        const std::optional<Decoded> reference =
            decodeBack(NSData::dataWithBytes_length(buffered->data(), buffered->size()).get());
        ASSERT_TRUE(reference);
        ASSERT_EQ(made->pixels.size(), reference->pixels.size());
        EXPECT_EQ(made->pixels.size(), header.uprightSize());
        int worst = 0;
        for (int y = 0; y < made->pixels.height(); ++y)
            for (int x = 0; x < made->pixels.width(); ++x)
                for (const int shift : {0, 8, 16})
                    worst = std::max(worst,
                                     std::abs(int(made->pixels.pixel(x, y) >> shift & 0xFF) -
                                              int(reference->pixels.pixel(x, y) >> shift & 0xFF)));
        EXPECT_LE(worst, 2);
    }
}

// Encoding may use a cached full-size decode but must not add one. Otherwise exporting a photo
// could push out images that are being displayed.
TEST_F(JpegRepresentationTest, EncodingAFileImageLeavesTheCacheAsItWas) {
    imageio::DecodedImageCache& cache = imageio::DecodedImageCache::shared();
    // The cache is shared, so entries left by earlier tests would spoil the zero counts below.
    cache.removeAll();
    root.writeFile("/var/a.png", jpegOf(64, 64, 22));
    Ref<UIImage> image = UIImage::imageWithContentsOfFile("/var/a.png");
    ASSERT_TRUE(UIImageJPEGRepresentation(image, 0.8));
    EXPECT_EQ(cache.entryCount(), 0u);
    EXPECT_EQ(cache.usedBytes(), 0u);
    // A full-size decode that is already there is used.
    ASSERT_TRUE(image->decodedPixels(64, 64));
    // Read after the decode above has filled the cache, so the difference covers the next encode
    // alone: exactly one hit.
    const uint64_t hits = cache.hits();
    ASSERT_TRUE(UIImageJPEGRepresentation(image, 0.8));
    EXPECT_EQ(cache.hits(), hits + 1);
}

// A photo whose decoder cannot scale (HEIC, PNG) is decoded whole for any drawing: the decode
// made for its JPEG is kept and is what the drawing after it (a small preview) uses, so the
// photo is decoded once. A JPEG's full-size decode is not kept: its preview decodes far smaller.
TEST_F(JpegRepresentationTest, AWholeDecodeThatDrawingWouldMakeServesTheDrawingAfter) {
    imageio::DecodedImageCache& cache = imageio::DecodedImageCache::shared();
    const std::optional<Bytes> heic = imageio::HeifEncoder::encode(quadrantPixels(96, 64), 85);
    ASSERT_TRUE(heic);
    struct Row {
        const char* name;
        Bytes bytes;
        bool kept;
    } rows[] = {
        {"HEIC", *heic, true},
        {"PNG", pngOf(96, 64), true},
        {"JPEG", jpegOf(96, 64, 23), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        cache.removeAll();
        root.writeFile("/var/picked.png", row.bytes);
        Ref<UIImage> image = UIImage::imageWithContentsOfFile("/var/picked.png");
        const std::optional<Decoded> jpeg = decodeBack(UIImageJPEGRepresentation(image, 0.9));
        ASSERT_TRUE(jpeg);
        expectCorners(jpeg->pixels, {kTopLeft, kTopRight, kBottomRight, kBottomLeft});
        EXPECT_EQ(cache.entryCount(), row.kept ? 1u : 0u);
        // The preview whole, then as aspect fill crops it to a square.
        const size_t entries = cache.entryCount();
        ASSERT_TRUE(image->decodedPixels(24, 16));
        ASSERT_TRUE(image->decodedPixelsInRect(240, 160, CGRectMake(80, 0, 80, 80)).pixels);
        EXPECT_EQ(cache.entryCount() - entries, row.kept ? 0u : 2u)
            << "the preview finds the decode and decodes nothing";
    }
}

// UIImageOrientationRight gives the same corners as EXIF 6 in the file test. The scale of 2
// affects size in points only, so the output keeps all its pixels at 30x40.
TEST_F(JpegRepresentationTest, PixelImagesAreTurnedByTheirOrientation) {
    auto pixels = std::make_shared<const imageio::PixelBuffer>(quadrantPixels(40, 30));
    Ref<UIImage> image = UIImage::imageWithPixels(pixels, 2, UIImageOrientationRight);
    std::optional<Decoded> back = decodeBack(UIImageJPEGRepresentation(image, 0.9));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels.size(), (PixelSize{30, 40}));
    expectCorners(back->pixels, {kBottomLeft, kTopLeft, kTopRight, kBottomRight});
}

TEST_F(JpegRepresentationTest, QualityTradesSizeForFidelity) {
    // Noise compresses badly, so the quality shows in the size.
    std::optional<imageio::PixelBuffer> noise = imageio::PixelBuffer::allocate({96, 96});
    ASSERT_TRUE(noise);
    // A fixed start makes the noise identical on each run, so the size comparisons are repeatable.
    uint32_t state = 12345;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            state = state * 1664525u + 1013904223u;
            // Unsigned arithmetic wraps at 32 bits, which leaves the low bits of the state with
            // short cycles. The shift drops the lowest eight and uses the other 24 for the colour
            // channels; alpha is forced opaque.
            noise->setPixel(x, y, 0xff000000 | (state >> 8));
        }
    Ref<UIImage> image =
        UIImage::imageWithPixels(std::make_shared<const imageio::PixelBuffer>(std::move(*noise)));
    Ref<NSData> low = UIImageJPEGRepresentation(image, 0.1);
    Ref<NSData> mid = UIImageJPEGRepresentation(image, 0.8);
    Ref<NSData> high = UIImageJPEGRepresentation(image, 1.0);
    ASSERT_TRUE(low && mid && high);
    EXPECT_LT(low->length(), mid->length());
    EXPECT_LT(mid->length(), high->length());
    // Out of range qualities are clamped, not refused.
    Ref<NSData> over = UIImageJPEGRepresentation(image, 7);
    ASSERT_TRUE(over);
    // Quality 7 must match the length produced at 1.0, which shows it was clamped to the top of
    // the range. For -1 the test asks only that data comes back.
    EXPECT_EQ(over->length(), high->length());
    EXPECT_TRUE(UIImageJPEGRepresentation(image, -1));
}

// A null image and a system symbol both give nil rather than empty data, so callers can test the
// result directly.
TEST_F(JpegRepresentationTest, NothingToEncodeGivesNil) {
    EXPECT_FALSE(UIImageJPEGRepresentation(nullptr, 0.8));
    EXPECT_FALSE(UIImageJPEGRepresentation(UIImage::systemImageNamed("power"), 0.8));
}

} // namespace
