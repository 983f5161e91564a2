/*
 * Tests the sample photos from the Exif tag up to the painted picture. The writer's bytes are
 * first compared with a segment worked out by hand, then read back through ImageIO. The library
 * tests encode small plans, decode them and turn them upright, or paint straight into a buffer,
 * and then judge single pixels. Colours are compared with tolerances wherever a lossy format or a
 * gradient lies in between.
 */
#include "ExifWriter.h"
#include "PhotoLibrary.h"
#include "PhotoPainter.h"

#include <ImageIO/ImageDecoder.h>
#include <ImageIO/ImageHeader.h>
#include <ImageIO/JpegEncoder.h>
#include <ImageIO/Orientation.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace lumsim {
namespace {

using imageio::ImageDecoder;
using imageio::ImageHeader;
using imageio::PixelBuffer;

PixelBuffer solid(int width, int height, uint32_t argb) {
    auto pixels = PixelBuffer::allocate({width, height});
    EXPECT_TRUE(pixels.has_value());
    pixels->fill(argb);
    return std::move(*pixels);
}

// Lossy formats do not return pure white, so a margin is allowed in the three colour channels;
// alpha is ignored. The bound is strict: 0xFFE6E6E6 (230) passes, 0xFFE1E1E1 (225) does not.
bool nearlyWhite(uint32_t argb) {
    return ((argb >> 16) & 0xFF) > 225 && ((argb >> 8) & 0xFF) > 225 && (argb & 0xFF) > 225;
}

TEST(ExifWriterTest, SegmentIsABigEndianTiffWithOneOrientationEntry) {
    // Worked out by hand from the TIFF 6.0 and Exif layouts.
    const std::vector<uint8_t> expected = {
        0xFF, 0xE1, 0x00, 0x22,                         // APP1, length 34
        'E',  'x',  'i',  'f',  0x00, 0x00,             // Exif identifier
        'M',  'M',  0x00, 0x2A, 0x00, 0x00, 0x00, 0x08, // big-endian TIFF, IFD0 at 8
        0x00, 0x01,                                     // one entry
        0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, // Orientation, SHORT, count 1
        0x00, 0x06, 0x00, 0x00,                         // value 6
        0x00, 0x00, 0x00, 0x00,                         // no next IFD
    };
    // The length field counts itself but not the marker: 2 + 6 + 8 + 2 + 12 + 4 = 34.
    EXPECT_EQ(ExifWriter::orientationSegment(6), expected);
}

TEST(ExifWriterTest, ImageIOReadsEveryOrientationBack) {
    auto jpeg = imageio::JpegEncoder::encode(solid(32, 16, 0xFF336699), 0.9);
    ASSERT_TRUE(jpeg);
    // Exif defines the orientations 1 to 8.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        auto tagged = ExifWriter::withOrientation(*jpeg, orientation);
        ASSERT_TRUE(tagged);
        // The segment's 34 counted bytes plus the two of its marker; the rest of the JPEG keeps
        // its size.
        EXPECT_EQ(tagged->size(), jpeg->size() + 36);
        auto header = ImageHeader::read(*tagged);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->orientation, orientation);
        // Width and height stay those of the stored pixels, even for orientations 5 to 8, which
        // swap the sides when shown.
        EXPECT_EQ(header->width, 32);
        EXPECT_EQ(header->height, 16);
        EXPECT_TRUE(ImageDecoder::decode(*tagged, *header).has_value());
    }
}

TEST(ExifWriterTest, RefusesWhatItCannotTag) {
    auto jpeg = imageio::JpegEncoder::encode(solid(8, 8, 0xFF000000), 0.9);
    ASSERT_TRUE(jpeg);
    // A bare PNG signature: it does not begin with a JPEG's start marker, so there is no place for
    // an APP1 segment.
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_FALSE(ExifWriter::withOrientation(png, 6));
    EXPECT_FALSE(ExifWriter::withOrientation({}, 6));
    // 0 and 9 are the nearest values outside the valid range.
    EXPECT_FALSE(ExifWriter::withOrientation(*jpeg, 0));
    EXPECT_FALSE(ExifWriter::withOrientation(*jpeg, 9));
}

// The white tag must come out in the upper left corner of the picture as shown, whatever the
// orientation the pixels are stored with: a photo stored on its side with the wrong turn would
// show its tag in another corner.
TEST(PhotoLibraryTest, CornerTagShowsUpperLeftInEveryOrientation) {
    struct Case {
        const char* name;
        PhotoPlan plan;
        imageio::ImageFormat format;
    };
    // Width and height in a plan are those of the upright picture. The one with orientation 6 is
    // 240 x 320 as shown, so its pixels are stored as 320 x 240.
    const Case cases[] = {
        {"landscape",
         {"a.jpg", 320, 240, 1, PhotoPlan::Format::Jpeg, 1, 210},
         imageio::ImageFormat::Jpeg},
        {"portrait",
         {"b.jpg", 240, 320, 1, PhotoPlan::Format::Jpeg, 2, 25},
         imageio::ImageFormat::Jpeg},
        {"portrait stored on its side",
         {"c.jpg", 240, 320, 6, PhotoPlan::Format::Jpeg, 5, 340},
         imageio::ImageFormat::Jpeg},
        {"png", {"d.png", 240, 320, 1, PhotoPlan::Format::Png, 6, 55}, imageio::ImageFormat::Png},
        {"heic",
         {"e.heic", 320, 240, 1, PhotoPlan::Format::Heic, 7, 160},
         imageio::ImageFormat::Heic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = PhotoLibrary::encode(c.plan);
        auto header = ImageHeader::read(bytes);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->format, c.format);
        EXPECT_EQ(header->orientation, c.plan.orientation);
        // The header must report the stored size here and the turned one below; a plan with
        // swapped sides would pass one check and fail the other.
        EXPECT_EQ(header->size(), c.plan.storedSize());
        EXPECT_EQ(header->uprightSize(), (imageio::PixelSize{c.plan.width, c.plan.height}));
        auto stored = ImageDecoder::decode(bytes, *header);
        ASSERT_TRUE(stored);
        auto upright = imageio::orientedUpright(*stored, header->orientation);
        ASSERT_TRUE(upright);
        ASSERT_EQ(upright->width(), c.plan.width);

        int side = std::min(c.plan.width, c.plan.height);
        // The centre of the tag, whose inset and side are fractions of the picture's shorter side.
        // Sampling the centre keeps clear of the tag's edges, which compression may blur.
        int tag = int(side * (PhotoPainter::kTagInset + PhotoPainter::kTagSide / 2));
        EXPECT_TRUE(nearlyWhite(upright->pixel(tag, tag))) << std::hex << upright->pixel(tag, tag);
        // The same distance in from the other three corners must not be white, or a picture pale
        // all over would pass. With a width of 320 and a tag centre at 30, the mirrored column is
        // 289.
        EXPECT_FALSE(nearlyWhite(upright->pixel(c.plan.width - 1 - tag, tag)));
        EXPECT_FALSE(nearlyWhite(upright->pixel(tag, c.plan.height - 1 - tag)));
        EXPECT_FALSE(nearlyWhite(upright->pixel(c.plan.width - 1 - tag, c.plan.height - 1 - tag)));
    }
}

TEST(PhotoLibraryTest, NumbersAndHuesTellThePhotosApart) {
    // Two photos of one size that differ only in their number must still differ in the middle,
    // where the number is drawn.
    PhotoPlan one{"1.jpg", 280, 280, 1, PhotoPlan::Format::Png, 1, 200};
    // A copy, so size, hue and even the file name stay equal and the number alone can cause a
    // difference.
    PhotoPlan seven = one;
    seven.number = 7;
    auto a = PixelBuffer::allocate(one.storedSize());
    auto b = PixelBuffer::allocate(seven.storedSize());
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(PhotoPainter::paint(*a, one));
    ASSERT_TRUE(PhotoPainter::paint(*b, seven));
    int differing = 0;
    // The middle half of each axis, 140 x 140 = 19600 pixels. The bound of 1000 asks for about
    // five percent of them, more than a few stray pixels.
    for (int y = 70; y < 210; ++y)
        for (int x = 70; x < 210; ++x)
            differing += a->pixel(x, y) != b->pixel(x, y);
    EXPECT_GT(differing, 1000);

    // The painter must refuse a buffer that does not have the plan's stored size.
    auto wrongSize = PixelBuffer::allocate({280, 100});
    ASSERT_TRUE(wrongSize);
    EXPECT_FALSE(PhotoPainter::paint(*wrongSize, one));
}

TEST(PhotoLibraryTest, TheEdgesContinueThePictureWithoutAPaleFrame) {
    // Cropped by aspect fill, an edge row shows across the screen: it must look like the rows
    // next to it, not like a light border.
    PhotoPlan plan{"2.jpg", 400, 240, 1, PhotoPlan::Format::Png, 2, 20};
    auto pixels = PixelBuffer::allocate(plan.storedSize());
    ASSERT_TRUE(pixels);
    ASSERT_TRUE(PhotoPainter::paint(*pixels, plan));
    // The largest difference in blue, green or red, with alpha left out. For 0xFF102030 and
    // 0xFF142010 the gaps are 32, 0 and 4, so the result is 32.
    auto channelGap = [](uint32_t a, uint32_t b) {
        int gap = 0;
        for (int shift : {0, 8, 16})
            gap = std::max(gap, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        return gap;
    };
    const int w = pixels->width(), h = pixels->height();
    int worst = 0;
    for (int x = 0; x < w; ++x) {
        // Compares the outermost row with the one three pixels further in, at the top and the
        // bottom: rows 0 and 3, 239 and 236.
        worst = std::max(worst, channelGap(pixels->pixel(x, 0), pixels->pixel(x, 3)));
        worst = std::max(worst, channelGap(pixels->pixel(x, h - 1), pixels->pixel(x, h - 4)));
    }
    for (int y = 0; y < h; ++y) {
        worst = std::max(worst, channelGap(pixels->pixel(0, y), pixels->pixel(3, y)));
        worst = std::max(worst, channelGap(pixels->pixel(w - 1, y), pixels->pixel(w - 4, y)));
    }
    // The worst gap along all four edges counts, so a single pale pixel fails the test, while the
    // slow change of a gradient over three pixels fits in.
    EXPECT_LE(worst, 12);
}

} // namespace
} // namespace lumsim
