/*
 * Checks the JPEG transcoder against the longer route of decoding a file to pixels and encoding
 * those again. Source files are built in memory, go down both routes at one quality, and both
 * results are decoded again so that pixels and file sizes can be compared. A second group of
 * inputs must come back as an empty result, which is how the transcoder reports a refusal.
 */
#include "TestImages.h"

#include <ImageIO/ImageDecoder.h>
#include <ImageIO/ImageHeader.h>
#include <ImageIO/JpegEncoder.h>
#include <ImageIO/JpegTranscoder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace imageio {
namespace {

using namespace imageio::test;

// Uses EXPECT because gtest's ASSERT macros return from a void function and this one returns a
// value. A failure is recorded and the caller goes on with a 1 x 1 buffer, so an empty optional is
// never dereferenced.
PixelBuffer decoded(const Bytes& jpeg) {
    const std::optional<ImageHeader> header = ImageHeader::read(jpeg);
    EXPECT_TRUE(header);
    std::optional<PixelBuffer> pixels = header ? ImageDecoder::decode(jpeg, *header) : std::nullopt;
    EXPECT_TRUE(pixels);
    return pixels ? std::move(*pixels) : std::move(*PixelBuffer::allocate({1, 1}));
}

// A transcode reads as the file decoded and its pixels encoded: the same size, every pixel
// within JPEG's rounding of the buffered result, from files of every kind it takes.
TEST(JpegTranscoderTest, GivesWhatDecodingAndEncodingGive) {
    struct Row {
        const char* name;
        int width, height;
        JpegOptions options;
        // Applies to both outputs being compared, while `options` only shapes the source file.
        double quality;
    } rows[] = {
        {"4:2:0 photo", 320, 240, {90, 2 /* TJSAMP_420 */, false, false}, 0.8},
        {"4:4:4", 200, 120, {95, 0, false, false}, 0.8},
        {"progressive", 160, 96, {85, 2, true, false}, 0.7},
        {"grey", 120, 80, {90, 0, false, true}, 0.9},
        {"odd size, not whole blocks", 37, 23, {90, 2, false, false}, 0.8},
        {"one row", 300, 1, {90, 2, false, false}, 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes file =
            encodeJpeg(gradientRgb(row.width, row.height), row.width, row.height, row.options);
        const ImageHeader header = *ImageHeader::read(file);
        const std::optional<std::vector<uint8_t>> transcoded =
            JpegTranscoder::transcode(file, header, row.quality);
        ASSERT_TRUE(transcoded);
        const std::optional<std::vector<uint8_t>> buffered =
            JpegEncoder::encode(decoded(file), row.quality);
        ASSERT_TRUE(buffered);
        const PixelBuffer a = decoded(*transcoded), b = decoded(*buffered);
        // Stops here on a mismatch, because the loop below takes its bounds from `a` and reads `b`
        // at the same coordinates.
        ASSERT_EQ(a.size(), b.size());
        int worst = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                worst = std::max(worst, channelDistance(a.pixel(x, y), b.pixel(x, y)));
        // The single worst pixel decides, so a small damaged area cannot be averaged away. The
        // size check after it adds a flat 64 bytes to its 5%, giving short files some room: 1000
        // buffered bytes allow a difference of 114.
        EXPECT_LE(worst, 2);
        // The same quality: within a few percent of the same size.
        EXPECT_NEAR(double(transcoded->size()), double(buffered->size()),
                    double(buffered->size()) * 0.05 + 64);
    }
}

// What it cannot take as it comes it refuses, so that the caller decodes and encodes instead.
TEST(JpegTranscoderTest, RefusesWhatItCannotTakeAsItComes) {
    const Bytes file = encodeJpeg(gradientRgb(64, 48), 64, 48, {90, 2, false, false});
    const ImageHeader header = *ImageHeader::read(file);
    Bytes damaged = file;
    for (size_t i = endOfScanHeader(file) + 10; i < damaged.size() - 20; i += 7)
        damaged[i] = 0xFF; // markers in the middle of the entropy-coded data
    Bytes turned = withApp1(file, exifPayload(tiffWithOrientation(false, 6)));
    const Bytes cmyk = encodeCmykJpeg(32, 32, {10, 20, 30, 40}, true, true);
    struct Row {
        const char* name;
        Bytes bytes;
        // Most rows carry the intact 64 x 48 file's header, so the refusal has to come from the
        // bytes themselves; the turned and CMYK rows carry their own.
        std::optional<ImageHeader> header;
    } rows[] = {
        {"cut short", Bytes(file.begin(), file.begin() + long(file.size() / 2)), header},
        {"damaged data", damaged, header},
        {"turned by its orientation", turned, ImageHeader::read(turned)},
        {"CMYK", cmyk, ImageHeader::read(cmyk)},
        {"not the size its header gave", encodeJpeg(gradientRgb(32, 48), 32, 48), header},
        {"empty", Bytes{}, header},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.header);
        EXPECT_FALSE(JpegTranscoder::transcode(row.bytes, *row.header, 0.8));
    }
    // Only the format differs from a matching header, and the bytes are still the intact JPEG, so
    // the refusal depends on that field.
    ImageHeader png = header;
    png.format = ImageFormat::Png;
    EXPECT_FALSE(JpegTranscoder::transcode(file, png, 0.8)) << "not a JPEG";
}

} // namespace
} // namespace imageio
