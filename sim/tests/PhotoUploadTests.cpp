/*
 * Feeds byte strings to PhotoUpload and checks the status, the text and what lands under a
 * temporary device root. Real pictures come from the ImageIO encoders, the bad ones are cut short
 * or built by hand. Both tests add several files to one upload object, so file numbers and used
 * quota carry over from one step to the next and the order of the steps matters.
 */
#include "PhotoUpload.h"

#include <ImageIO/HeifEncoder.h>
#include <ImageIO/JpegEncoder.h>
#include <ImageIO/PngEncoder.h>
#include <testing/HostFiles.h>
#include <testing/TemporaryDeviceRoot.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace lumsim {
namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

imageio::PixelBuffer picture() {
    std::optional<imageio::PixelBuffer> pixels = imageio::PixelBuffer::allocate({64, 48});
    // The factors keep each channel within its byte: red reaches 63 * 4 = 252 and green 47 * 5 =
    // 235. A larger picture would need smaller ones.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            pixels->setPixel(x, y, 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8);
    return std::move(*pixels);
}

// A PNG's signature and IHDR claiming `width` x `height`, without pixels.
std::vector<uint8_t> pngHeader(uint32_t width, uint32_t height) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    // PNG numbers are big-endian: 20000 is written as 00 00 4E 20.
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(uint8_t(v >> shift));
    // Eight bits per channel, colour type 6 (RGBA), three zero method bytes, then four zero bytes
    // in the place of the CRC. The first five complete the 13 announced above.
    for (uint8_t b : {8, 6, 0, 0, 0, 0, 0, 0, 0})
        out.push_back(b);
    return out;
}

TEST(PhotoUploadTest, AddsWhatImageIOReadsAsAPhotoAndSaysWhatElseItFound) {
    testsupport::TemporaryDeviceRoot root;
    PhotoUpload upload(root.path(), PhotoUpload::kDefaultQuotaBytes);
    const imageio::PixelBuffer pixels = picture();
    std::vector<uint8_t> truncatedPng = *imageio::PngEncoder::encode(pixels);
    // Keeps the signature, the chunk's length and type and the width, but ends before the height.
    truncatedPng.resize(20);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int status;
        std::string text;
    };
    // Numbers run per extension, so the second PNG becomes WEB_2 and must come after the first.
    // The MP4 bytes start with a zero, hence the explicit length of 16, and the literal is split
    // because the "f" of "ftyp" would otherwise be read as part of the hex escape. The 20000 x
    // 20000 header claims 400 million pixels.
    const Case cases[] = {
        {"a PNG", *imageio::PngEncoder::encode(pixels), 200,
         "/var/mobile/Media/DCIM/100APPLE/WEB_1.PNG"},
        {"a JPEG", *imageio::JpegEncoder::encode(pixels, 0.8), 200,
         "/var/mobile/Media/DCIM/100APPLE/WEB_1.JPG"},
        {"a HEIC", *imageio::HeifEncoder::encode(pixels, 60), 200,
         "/var/mobile/Media/DCIM/100APPLE/WEB_1.HEIC"},
        {"another PNG", *imageio::PngEncoder::encode(pixels), 200,
         "/var/mobile/Media/DCIM/100APPLE/WEB_2.PNG"},
        {"text", bytesOf("not a picture at all"), 415,
         "not a photo (JPEG, PNG or HEIC): found text beginning \"not a picture at\""},
        {"nothing", {}, 415, "not a photo (JPEG, PNG or HEIC): found nothing"},
        {"a GIF", bytesOf("GIF89a\x01\x00\x01\x00"), 415,
         "not a photo (JPEG, PNG or HEIC): found a GIF"},
        {"an MP4",
         bytesOf(std::string("\0\0\0\x18"
                             "ftypisom\0\0\0\0",
                             16)),
         415, "not a photo (JPEG, PNG or HEIC): found an ISO media file of brand \"isom\""},
        {"20000 x 20000 pixels", pngHeader(20000, 20000), 415,
         "not a photo that can be added: a PNG whose header is damaged, of a kind that cannot be "
         "decoded, or of more than 64 megapixels"},
        {"a cut PNG", truncatedPng, 415,
         "not a photo that can be added: a PNG whose header is damaged, of a kind that cannot be "
         "decoded, or of more than 64 megapixels"},
        {"a JPEG's marker and nothing more",
         {0xFF, 0xD8, 0xFF},
         415,
         "not a photo that can be added: a JPEG whose header is damaged, of a kind that cannot be "
         "decoded, or of more than 64 megapixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PhotoUpload::Result result = upload.add(c.bytes);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.text, c.text);
        if (c.status == 200) {
            // Drops the leading slash: joining an absolute path would replace the root instead of
            // extending it.
            const std::optional<std::string> written =
                testsupport::readHostFile(std::filesystem::path(root.path()) / c.text.substr(1));
            ASSERT_TRUE(written);
            // The photo must be stored byte for byte, not encoded again.
            EXPECT_EQ(*written, std::string(c.bytes.begin(), c.bytes.end()));
        }
    }
}

TEST(PhotoUploadTest, RefusesAPhotoOverTheCapAndPhotosOverTheQuota) {
    testsupport::TemporaryDeviceRoot root;
    const std::vector<uint8_t> png = *imageio::PngEncoder::encode(picture());
    // Room for two of them, not three.
    PhotoUpload upload(root.path(), png.size() * 2 + png.size() / 2);
    // One byte over the cap is already reported as 65 MB, because the size in the message is
    // rounded up.
    EXPECT_EQ(upload.sizeRefusal(PhotoUpload::kMaxPhotoBytes + 1).value_or(""),
              "too large: a photo may be at most 64 MB, this one is 65 MB");
    EXPECT_FALSE(upload.sizeRefusal(png.size()));
    EXPECT_EQ(upload.add(png).status, 200);
    EXPECT_EQ(upload.add(png).status, 200);
    // Two photos are in, so half a photo's room is left and the size that fitted above is now
    // refused.
    EXPECT_TRUE(upload.sizeRefusal(png.size()));
    const PhotoUpload::Result third = upload.add(png);
    EXPECT_EQ(third.status, 413);
    // Searching backwards from position 0 tests for a prefix; the rest of the message is left
    // open.
    EXPECT_EQ(third.text.rfind("over the quota: this server takes 1 MB of photos in all", 0), 0u)
        << third.text;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(root.path()) /
                                         "var/mobile/Media/DCIM/100APPLE/WEB_3.PNG"));
    // A refused photo used none of it.
    EXPECT_EQ(upload.add(bytesOf("x")).status, 415);
    // Exactly the room that is left, so this also checks that a photo may fill the quota to the
    // last byte.
    EXPECT_FALSE(upload.sizeRefusal(png.size() / 2));
}

} // namespace
} // namespace lumsim
