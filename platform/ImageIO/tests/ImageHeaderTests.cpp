/*
 * Runs ImageHeader::read over small images held in memory and checks the format, size and
 * orientation it reports, or that it gives no header. The bytes come either from the encoders in
 * imageio::test or from builders here that write just enough of a header, so a case can hold
 * values that an encoder may not write. EXIF cases splice an APP1 segment into an encoded JPEG.
 * Most tests are tables of named cases run in one loop.
 */
#include "TestImages.h"

#include <ImageIO/ImageHeader.h>

#include <gtest/gtest.h>

#include <string>

namespace imageio {
namespace {

using test::Bytes;

Bytes smallJpeg(test::JpegOptions options = {}) {
    return test::encodeJpeg(test::gradientRgb(40, 24), 40, 24, options);
}

Bytes smallPng() {
    test::PngImage image;
    image.width = 5;
    image.height = 3;
    image.pixels.assign(5 * 3 * 4, 0x7F);
    return test::encodePng(image);
}

// A PNG signature and IHDR with the given fields (no image data follows).
Bytes pngIhdr(uint32_t width, uint32_t height, uint8_t depth = 8, uint8_t colorType = 6,
              uint8_t interlace = 0) {
    // The signature takes 8 bytes, then come the chunk length 13 and the type, so the fields start
    // at offset 16: width at 16, height at 20, depth at 24, colour type at 25, interlace at 28.
    // With the 4 CRC bytes the block ends at 33.
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(uint8_t(v >> shift));
    }
    b.insert(b.end(), {depth, colorType, 0, 0, interlace, 0, 0, 0, 0}); // CRC not checked here
    return b;
}

// SOI, then a frame header of the given kind, precision and size, then EOI.
Bytes jpegFrame(uint8_t sof, uint16_t width, uint16_t height, uint8_t precision = 8) {
    // The segment length 11 counts its own 2 bytes, precision 1, height 2, width 2, component
    // count 1 and one component of 3. Height comes before width in a frame header, the reverse of
    // the parameter order.
    return {0xFF,
            0xD8,
            0xFF,
            sof,
            0,
            11,
            precision,
            uint8_t(height >> 8),
            uint8_t(height),
            uint8_t(width >> 8),
            uint8_t(width),
            1,
            1,
            0x11,
            0,
            0xFF,
            0xD9};
}

TEST(ImageHeader, ReadsFormatAndSizeFromContent) {
    struct Case {
        std::string name;
        Bytes bytes;
        ImageFormat format;
        int width, height;
    };
    const Bytes jpeg = smallJpeg();
    // A camera file: EXIF APP1 straight after SOI and no JFIF segment.
    Bytes cameraJpeg = test::withApp1(jpeg, test::exifPayload(test::tiffWithOrientation(false, 1)));
    Bytes filled = jpegFrame(0xC0, 7, 9);
    // Gives FF D8 FF FF FF C0: a marker may be preceded by extra FF bytes, which the reader has to
    // skip before it takes C0 as the marker code.
    filled.insert(filled.begin() + 2, {0xFF, 0xFF});
    const std::vector<Case> cases = {
        {"baseline jpeg", jpeg, ImageFormat::Jpeg, 40, 24},
        {"progressive jpeg", smallJpeg({.progressive = true}), ImageFormat::Jpeg, 40, 24},
        {"greyscale jpeg", smallJpeg({.grey = true}), ImageFormat::Jpeg, 40, 24},
        {"jpeg with exif first", cameraJpeg, ImageFormat::Jpeg, 40, 24},
        {"fill bytes before a marker", filled, ImageFormat::Jpeg, 7, 9},
        {"extended sequential frame", jpegFrame(0xC1, 300, 200), ImageFormat::Jpeg, 300, 200},
        {"arithmetic progressive frame", jpegFrame(0xCA, 2, 3), ImageFormat::Jpeg, 2, 3},
        {"png", smallPng(), ImageFormat::Png, 5, 3},
        {"png ihdr only", pngIhdr(640, 480, 16, 2, 1), ImageFormat::Png, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto header = ImageHeader::read(c.bytes);
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->format, c.format);
        EXPECT_EQ(header->width, c.width);
        EXPECT_EQ(header->height, c.height);
        EXPECT_EQ(header->orientation, 1);
    }
}

TEST(ImageHeader, RefusesWhatItCannotDecode) {
    struct Case {
        std::string name;
        Bytes bytes;
    };
    const auto text = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    Bytes scanFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 0xFF, 0xD9};
    Bytes garbageBetweenSegments = jpegFrame(0xC0, 4, 4);
    // FF E0 00 02 is a complete APP0 segment with no content, so the next marker is due right
    // after it; 42 stands there in place of FF.
    garbageBetweenSegments.insert(garbageBetweenSegments.begin() + 2, {0xFF, 0xE0, 0, 2, 0x42});
    // A length includes its own 2 bytes, so 1 is impossible; a reader that subtracted 2 from it
    // unchecked would get a negative or huge payload size.
    Bytes shortSegmentLength = {0xFF, 0xD8, 0xFF, 0xE0, 0, 1, 0, 0};
    const std::vector<Case> cases = {
        {"empty", {}},
        {"text", text("hello, this is not an image")},
        {"gif", text("GIF89a\x10\x00\x10\x00")},
        {"bmp", text("BM6\x00\x00\x00\x00\x00\x00\x00")},
        {"soi alone", {0xFF, 0xD8}},
        {"soi then eoi", {0xFF, 0xD8, 0xFF, 0xD9}},
        {"scan before frame", scanFirst},
        {"byte that is no marker", garbageBetweenSegments},
        {"segment length below 2", shortSegmentLength},
        {"lossless jpeg", jpegFrame(0xC3, 8, 8)},
        {"hierarchical jpeg", jpegFrame(0xC5, 8, 8)},
        {"12-bit jpeg", jpegFrame(0xC1, 8, 8, 12)},
        {"height from DNL (zero)", jpegFrame(0xC0, 8, 0)},
        {"zero width jpeg", jpegFrame(0xC0, 0, 8)},
        {"zero width png", pngIhdr(0, 8)},
        {"png wider than 2^31-1", pngIhdr(0x80000000u, 1)},
        {"png bad depth for rgba", pngIhdr(8, 8, 4, 6)},
        {"png unknown colour type", pngIhdr(8, 8, 8, 5)},
        {"png unknown interlace", pngIhdr(8, 8, 8, 6, 2)},
        {"png signature then other chunk",
         [&] {
             Bytes b = pngIhdr(8, 8);
             b[12] = 'I', b[13] = 'D', b[14] = 'A', b[15] = 'T';
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ImageHeader::read(c.bytes).has_value());
    }
}

TEST(ImageHeader, EveryTruncationBeforeTheSizeIsRefused) {
    struct Case {
        std::string name;
        Bytes bytes;
        size_t needed; // the shortest prefix that holds the size
    };
    // Tagged big-endian with orientation 6. The APP1 segment stands ahead of the frame header, so
    // a prefix that reaches the size holds the orientation as well.
    const Bytes jpeg =
        test::withApp1(smallJpeg(), test::exifPayload(test::tiffWithOrientation(true, 6)));
    const Bytes png = smallPng();
    // The PNG needs 33 bytes: 8 of signature, 8 of chunk length and type, 13 of fields and 4 of
    // CRC. The last field ends at 29, yet prefixes of 29 to 32 bytes must still be refused.
    const std::vector<Case> cases = {
        {"jpeg", jpeg, test::endOfFrameHeader(jpeg)},
        {"png", png, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto full = ImageHeader::read(c.bytes);
        ASSERT_TRUE(full.has_value());
        for (size_t length = 0; length < c.bytes.size(); ++length) {
            SCOPED_TRACE(length);
            // An exact-size copy, so that AddressSanitizer sees any read past the end.
            const Bytes prefix(c.bytes.begin(), c.bytes.begin() + ptrdiff_t(length));
            const auto header = ImageHeader::read(prefix);
            EXPECT_EQ(header.has_value(), length >= c.needed);
            if (header) {
                EXPECT_EQ(header->size(), full->size());
                EXPECT_EQ(header->orientation, full->orientation);
            }
        }
    }
}

TEST(ImageHeader, ReadsEveryExifOrientationInBothByteOrders) {
    const Bytes jpeg = smallJpeg();
    for (bool bigEndian : {false, true}) {
        for (uint16_t orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(bigEndian ? "big endian " : "little endian ") +
                         std::to_string(orientation));
            const Bytes tiff = test::tiffWithOrientation(bigEndian, orientation);
            // Straight after SOI as cameras write it, and after the JFIF segment as some
            // editors do (TurboJPEG's output starts SOI, APP0 of 16 bytes + 2).
            for (size_t at : {size_t(2), size_t(20)}) {
                const auto header =
                    ImageHeader::read(test::withApp1(jpeg, test::exifPayload(tiff), at));
                ASSERT_TRUE(header.has_value());
                EXPECT_EQ(header->orientation, orientation);
                EXPECT_EQ(header->size(), (PixelSize{40, 24}));
                // Orientations 5 to 8 involve a quarter turn, so the displayed size swaps the
                // sides, while size() keeps the stored 40 x 24.
                const PixelSize upright = orientation >= 5 ? PixelSize{24, 40} : PixelSize{40, 24};
                EXPECT_EQ(header->uprightSize(), upright);
            }
        }
    }
}

// Offset 0xFFFFFFFE plus the 2 bytes of the entry count is 0 in 32-bit arithmetic, so a bounds
// check done in 32 bits would pass it. Value bytes 00 06 are 0x0600 in little-endian; a reader
// using the wrong byte order would see 6. Type LONG and count 2 must be refused although the value
// bytes would still read as 6.
TEST(ImageHeader, DamagedExifGivesOrientationOne) {
    struct Case {
        std::string name;
        Bytes tiff;
    };
    // The fixture says 6, so a reader that overlooked a damaged field and still took the value
    // would report 6 and fail.
    const Bytes good = test::tiffWithOrientation(false, 6);
    const auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes t = good;
        std::copy(bytes.begin(), bytes.end(), t.begin() + ptrdiff_t(at));
        return t;
    };
    // Offsets in the little-endian fixture: IFD0 at 8, its count at 8, the orientation entry
    // at 22 (tag, type at 24, count at 26, value at 30).
    const std::vector<Case> cases = {
        {"no tiff at all", {}},
        {"tiff header cut short", Bytes(good.begin(), good.begin() + 6)},
        {"unknown byte order", patched(0, {'X', 'X'})},
        {"mixed byte order marks", patched(0, {'I', 'M'})},
        {"wrong magic", patched(2, {43, 0})},
        {"ifd offset past the block", patched(4, {0xFF, 0, 0, 0})},
        {"ifd offset that wraps 32 bits", patched(4, {0xFE, 0xFF, 0xFF, 0xFF})},
        {"entry count past the block", patched(8, {0xFF, 0xFF})},
        {"cut inside the entries", Bytes(good.begin(), good.begin() + 30)},
        {"orientation as LONG", patched(24, {4, 0})},
        {"orientation with two values", patched(26, {2, 0, 0, 0})},
        {"orientation 0", patched(30, {0, 0})},
        {"orientation 9", patched(30, {9, 0})},
        {"orientation 0x0600", patched(30, {0, 6})},
    };
    const Bytes jpeg = smallJpeg();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto header = ImageHeader::read(test::withApp1(jpeg, test::exifPayload(c.tiff)));
        ASSERT_TRUE(header.has_value()) << "a damaged EXIF block must not hide the image";
        EXPECT_EQ(header->orientation, 1);
        EXPECT_EQ(header->size(), (PixelSize{40, 24}));
    }
}

TEST(ImageHeader, OnlyTheFirstExifBlockCountsAndOtherApp1BlocksAreSkipped) {
    const Bytes jpeg = smallJpeg();
    const std::string xmp = "http://ns.adobe.com/xap/1.0/";
    const Bytes xmpPayload(xmp.begin(), xmp.end());
    const Bytes second =
        test::withApp1(jpeg, test::exifPayload(test::tiffWithOrientation(false, 8)));
    // Inserted in front of the block that is already there, so the file order is 3 then 8 and the
    // first must win.
    const Bytes both =
        test::withApp1(second, test::exifPayload(test::tiffWithOrientation(true, 3)));
    // This APP1 has no Exif prefix, so it must not use up the one EXIF block that counts; the 8
    // behind it is still found.
    const Bytes afterXmp = test::withApp1(second, xmpPayload);
    ASSERT_TRUE(ImageHeader::read(both).has_value());
    EXPECT_EQ(ImageHeader::read(both)->orientation, 3);
    ASSERT_TRUE(ImageHeader::read(afterXmp).has_value());
    EXPECT_EQ(ImageHeader::read(afterXmp)->orientation, 8);
}

// The cases place the limit between 64,000,000 pixels (8000 x 8000, accepted) and 64,008,000 (8000
// x 8001, refused). It applies to the product and not to a side, as 64,000,000 x 1 passes.
// 0x7FFFFFFF squared is 1 modulo 2^32, so a product taken in 32 bits would wrongly let it in. For
// the JPEGs, 65535 x 976 is 63,962,160 and 65535 x 977 is 64,027,695.
TEST(ImageHeader, PixelBudget) {
    static_assert(kMaxPixelCount >= 12'000'000, "12-megapixel photos must load");
    struct Case {
        std::string name;
        Bytes bytes;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"png 100000 x 100000", pngIhdr(100000, 100000), false},
        {"png 8000 x 8000 (at the budget)", pngIhdr(8000, 8000), true},
        {"png 8000 x 8001 (one row over)", pngIhdr(8000, 8001), false},
        {"png 64000000 x 1", pngIhdr(64'000'000, 1), true},
        {"png 0x7FFFFFFF x 0x7FFFFFFF", pngIhdr(0x7FFFFFFF, 0x7FFFFFFF), false},
        {"jpeg 4032 x 3024", jpegFrame(0xC0, 4032, 3024), true},
        {"jpeg 65535 x 65535", jpegFrame(0xC0, 65535, 65535), false},
        {"jpeg 65535 x 977 (just over)", jpegFrame(0xC0, 65535, 977), false},
        {"jpeg 65535 x 976 (just under)", jpegFrame(0xC0, 65535, 976), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImageHeader::read(c.bytes).has_value(), c.accepted);
    }
}

} // namespace
} // namespace imageio
