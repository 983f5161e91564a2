// HEIC through libheif: the header read from the container, pixels decoded whole or in part.
#include <ImageIO/HeifEncoder.h>
#include <ImageIO/ImageDecoder.h>
#include <ImageIO/ImageHeader.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace imageio;

// Left half red, right half blue, opaque.
PixelBuffer halves(int width, int height) {
    // An odd width gives the spare column to blue, since width / 2 rounds down. The pixels are
    // written as whole 0xAARRGGBB words, so the top 0xff makes each one opaque.
    std::optional<PixelBuffer> pixels = PixelBuffer::allocate({width, height});
    EXPECT_TRUE(pixels);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels->row(y));
        for (int x = 0; x < width; ++x)
            row[x] = x < width / 2 ? 0xffff0000u : 0xff0000ffu;
    }
    return std::move(*pixels);
}

// Compares two words channel by channel, alpha included, and allows 24 steps in each because HEIC
// coding is lossy: 0xfff00a08 passes for 0xffff0000 (off by 15, 10 and 8), 0xffe00000 does not
// (off by 31). The casts to int keep a negative difference from wrapping.
bool near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(int(a >> shift & 0xff) - int(b >> shift & 0xff)) > 24) return false;
    }
    return true;
}

TEST(HeifTest, HeaderAndPixelsOfAnEncodedPhoto) {
    const std::optional<std::vector<uint8_t>> heic = HeifEncoder::encode(halves(128, 96), 90);
    ASSERT_TRUE(heic);
    const std::optional<ImageHeader> header = ImageHeader::read(*heic);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->format, ImageFormat::Heic);
    EXPECT_EQ(header->size(), (PixelSize{128, 96}));
    EXPECT_EQ(header->orientation, 1);
    // HEIF does not scale: any request gives the whole image.
    EXPECT_EQ(ImageDecoder::decodedSize(*header, {16, 12}), (PixelSize{128, 96}));
    EXPECT_EQ(ImageDecoder::check(*heic, *header, true), ImageDecoder::Check::Decodable);

    const std::optional<PixelBuffer> whole = ImageDecoder::decode(*heic, *header);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), (PixelSize{128, 96}));
    // Columns 10 and 118 lie 54 pixels from the colour edge at 64, where lossy coding may blend
    // red and blue.
    EXPECT_TRUE(near(whole->pixel(10, 40), 0xffff0000u)) << std::hex << whole->pixel(10, 40);
    EXPECT_TRUE(near(whole->pixel(118, 40), 0xff0000ffu)) << std::hex << whole->pixel(118, 40);

    // The region is the right half, so its pixel (20, 20) is the whole image's (84, 20). A crop
    // taken from the left would show red there.
    const std::optional<PixelBuffer> right =
        ImageDecoder::decode(*heic, *header, {}, {64, 0, 64, 96});
    ASSERT_TRUE(right);
    EXPECT_EQ(right->size(), (PixelSize{64, 96}));
    EXPECT_TRUE(near(right->pixel(20, 20), 0xff0000ffu));
}

TEST(HeifTest, DamagedOrForeignContainersGiveNoHeader) {
    std::vector<uint8_t> heic = *HeifEncoder::encode(halves(64, 64), 80);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> cut(heic.begin(), heic.begin() + 40);
    std::vector<uint8_t> video = heic;
    // Bytes 8 to 11 hold the file type box's major brand, and the compatible brands start at 16.
    // The loop overwrites bytes 16 to 28, which spoils the first four of them, so that none still
    // names HEIC.
    video[8] = 'i', video[9] = 's', video[10] = 'o', video[11] = 'm';
    for (size_t at = 16; at + 4 <= 32 && at < video.size(); ++at)
        video[at] = 'x';
    const Case cases[] = {
        {"cut after the file type", cut},
        {"an mp4 file type", video},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ImageHeader::read(c.bytes));
    }
}

} // namespace
