/*
 * Encodes small JPEG and PNG images in memory, decodes them and compares sizes, pixel words and
 * verdicts with values worked out by hand or with a second decode. The header is read first and
 * passed along with the bytes, which lets a test pair bytes with a header that does not describe
 * them. Tables of cases run under SCOPED_TRACE, so a failure names its case. Lossy results are
 * compared through channelDistance with a small tolerance. The oversize test also relies on
 * AllocationProbe, whose record covers the whole process and has to be reset just before the calls
 * it measures.
 */
#include "AllocationProbe.h"
#include "TestImages.h"

#include <ImageIO/ImageDecoder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace imageio {
namespace {

using test::argb;
using test::Bytes;

// What one read and decode gave. `pixels` is empty when decoding was refused, so tests assert on
// it before they look inside.
struct Decoded {
    ImageHeader header;
    std::optional<PixelBuffer> pixels;
};

// A header that cannot be read is recorded as a failure here and gives empty pixels, so the
// caller's ASSERT on `pixels` ends the test instead of a null header being used. The default
// request of 0 x 0 asks for full size.
Decoded readAndDecode(const Bytes& bytes, PixelSize requested = {}) {
    const auto header = ImageHeader::read(bytes);
    EXPECT_TRUE(header.has_value());
    if (!header) return {};
    return {*header, ImageDecoder::decode(bytes, *header, requested)};
}

// The factor chosen is the smallest n for which both sides reach the request. For 135 x 135, n = 1
// gives 125 x 94, too small; n = 2 gives 250 x 188 (187.5 rounded up), which covers it. For 1 x
// 500 the height decides: 5/8 is 469 high, 6/8 is 563.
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
        // The size is asked for first and then compared with the buffer really decoded: callers
        // may plan with decodedSize alone, so the two must agree for each request.
        EXPECT_EQ(ImageDecoder::decodedSize(header, c.requested), c.expected);
        const auto pixels = ImageDecoder::decode(jpeg, header, c.requested);
        ASSERT_TRUE(pixels.has_value());
        EXPECT_EQ(pixels->size(), c.expected);
        // Rows are packed with no padding: a 125-pixel row takes exactly 500 bytes.
        EXPECT_EQ(pixels->stride(), c.expected.width * 4);
        // The quadrants survive scaling, in the right places and channels.
        const int w = pixels->width(), h = pixels->height();
        // The four points are the centres of the quadrants, as far as possible from the edges
        // between colours, where scaling mixes neighbours. In the 125 x 94 image the first is (31,
        // 23). Red, green, blue and white together would show swapped channels as well as a
        // flipped or shifted picture.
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
        // Encoded and decoded without a request, so only the JPEG variant differs between the
        // cases, not the scale.
        const Decoded d =
            readAndDecode(test::encodeJpeg(test::quadrantsRgb(64, 48), 64, 48, c.options));
        ASSERT_TRUE(d.pixels.has_value());
        ASSERT_EQ(d.pixels->size(), (PixelSize{64, 48}));
        // Greyscale keeps only red: full red becomes white, the rest black.
        const uint32_t red = c.grey ? 0xFFFFFFFF : 0xFFFF0000;
        const uint32_t green = c.grey ? 0xFF000000 : 0xFF00FF00;
        const uint32_t blue = c.grey ? 0xFF000000 : 0xFF0000FF;
        // The points stay clear of the colour edges at x = 32 and y = 24. With 4:2:0 the coding
        // units are 16 x 16, and the units of rows 16 to 31 straddle the horizontal edge; rows 8
        // and 40 lie in the units above and below those.
        EXPECT_LE(test::channelDistance(d.pixels->pixel(8, 8), red), 6);
        EXPECT_LE(test::channelDistance(d.pixels->pixel(56, 8), green), 6);
        EXPECT_LE(test::channelDistance(d.pixels->pixel(8, 40), blue), 6);
        EXPECT_LE(test::channelDistance(d.pixels->pixel(56, 40), 0xFFFFFFFF), 6);
        // JPEG carries no alpha, so the decoder has to fill the top byte of each word itself. This
        // is checked exactly and on every pixel, because one left at another value would be drawn
        // as partly transparent.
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
        // Premultiplied colour is colour * alpha / 255: white at alpha 128 becomes 128 in every
        // channel, and blue at alpha 0 loses its colour altogether, so the whole word is 0.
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
        // The grey value is spread over red, green and blue and then premultiplied: at alpha 0x33,
        // which is 51, 200 * 51 / 255 = 40. At alpha 255 it stays 200.
        test::PngImage greyAlpha{.width = 2, .height = 1, .colorType = 4};
        greyAlpha.pixels = {200, 255, 200, 0x33};
        cases.push_back(
            {"grey + alpha", greyAlpha, {argb(255, 200, 200, 200), argb(0x33, 40, 40, 40)}});
    }
    {
        // Each sample is first cut to 8 bits: 0x8000 becomes 128, for green as for alpha.
        // Premultiplied, red is 255 * 128 / 255 = 128 and green 128 * 128 / 255 = 64.
        test::PngImage rgba16{.width = 1, .height = 1, .colorType = 6, .bitDepth = 16};
        // libspng takes 16-bit samples in host byte order.
        const uint16_t samples[4] = {0xFFFF, 0x8000, 0x0000, 0x8000};
        rgba16.pixels.resize(sizeof samples);
        std::memcpy(rgba16.pixels.data(), samples, sizeof samples);
        cases.push_back({"rgba 16-bit", rgba16, {argb(128, 128, 64, 0)}});
    }
    {
        // Pixels are indices here, and alpha comes from a list that may be shorter than the
        // palette. Index 1 is green with alpha 0, so it decodes to a word of 0 with no trace of
        // green.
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
        // `expected` is row by row, so index i is column i % width of row i / width.
        for (size_t i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE(i);
            const uint32_t got = d.pixels->pixel(int(i) % c.png.width, int(i) / c.png.width);
            // 16-bit to 8-bit and premultiplication may round differently by one.
            EXPECT_LE(test::channelDistance(got, c.expected[i]), 1)
                << std::hex << got << " vs " << c.expected[i];
            // The low byte is blue and the top byte alpha. A colour above its alpha is no valid
            // premultiplied value and would come out too bright when blended.
            EXPECT_LE(got & 0xFF, got >> 24) << "premultiplied colour never exceeds alpha";
        }
    }
}

// Each case pairs bytes with a header, and either one may be at fault. In all of them decode has
// to return nothing, not a partly filled buffer.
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
    // The closing IEND chunk takes the last 12 bytes and the CRC of IDAT the 4 before it, so size
    // - 20 is the first of IDAT's last four data bytes, the checksum that ends its zlib stream.
    pngBadCrc[pngBadCrc.size() - 20] ^= 0x55; // inside IDAT, so its CRC no longer matches
    Bytes jpegNoScan(jpeg.begin(), jpeg.begin() + ptrdiff_t(test::endOfFrameHeader(jpeg)));
    // The file is 64 wide while this header says 32. Rows of the file would not fit a buffer sized
    // from the header, so the mismatch must be found before pixels are written.
    ImageHeader otherSize = jpegHeader;
    otherSize.width = 32;
    // Here the size is right and only the format is wrong: the format in the header picks the
    // decoder, which then meets bytes of another kind.
    ImageHeader pngAsJpeg = pngHeader;
    pngAsJpeg.format = ImageFormat::Jpeg;
    const std::vector<Case> cases = {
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
        // The 8 x 8 request takes the 64 x 64 JPEG through the scaled path at exactly 1/8, so
        // damage is refused there as well as at full size.
        EXPECT_FALSE(ImageDecoder::decode(c.bytes, c.header, {8, 8}).has_value());
        // Intact images are decoded after each failure, on the same thread, to show that a failed
        // call leaves nothing behind that spoils the next one.
        EXPECT_TRUE(ImageDecoder::decode(jpeg, jpegHeader).has_value());
        EXPECT_TRUE(ImageDecoder::decode(png, pngHeader).has_value());
    }
}

TEST(ImageDecoder, ACutShortJpegDecodesAsFarAsItsDataGoes) {
    const Bytes jpeg = test::encodeJpeg(test::gradientRgb(64, 256), 64, 256);
    const ImageHeader header = *ImageHeader::read(jpeg);
    // The reference for the rows that survive the cut. It is decoded by the same decoder, so those
    // rows can be compared for exact equality with no JPEG tolerance.
    const auto whole = ImageDecoder::decode(jpeg, header);
    ASSERT_TRUE(whole.has_value());
    // Cut three quarters of the way through the image data.
    const size_t scan = test::endOfFrameHeader(jpeg);
    // The cut is measured from the end of the frame header, not from the start of the file, so
    // that the headers do not count towards the three quarters.
    const Bytes cut(jpeg.begin(), jpeg.begin() + ptrdiff_t(scan + (jpeg.size() - scan) * 3 / 4));
    const auto pixels = ImageDecoder::decode(cut, header);
    ASSERT_TRUE(pixels.has_value());
    int rowsAsWhole = 0;
    for (int y = 0; y < 256; ++y) {
        int worst = 0;
        for (int x = 0; x < 64; ++x)
            worst = std::max(worst, test::channelDistance(pixels->pixel(x, y), whole->pixel(x, y)));
        // Stops at the first row that differs at all, so the count covers only the unbroken run
        // from the top. A row further down that happens to match adds nothing.
        if (worst > 0) break;
        ++rowsAsWhole;
    }
    // The rows before the cut are the picture; below it the decoder fills in grey, as the
    // device shows such a file.
    EXPECT_GE(rowsAsWhole, 128);
    // Fewer than 256 equal rows shows that the cut really reached the picture. The lower bound of
    // 128 is looser than three quarters of the rows, 192, because compressed bytes are not spread
    // evenly over them.
    EXPECT_LT(rowsAsWhole, 256);
    EXPECT_LE(test::channelDistance(pixels->pixel(32, 255), test::kGrey), 2);
}

TEST(ImageDecoder, EveryPrefixOfAJpegDecodesOrNotWithoutReadingPastTheEnd) {
    // Both kinds are tried because a progressive file spreads the picture over several scans, so
    // its prefixes end in quite different states from those of a baseline file.
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        // The image is tiny because the file is decoded once for each of its lengths. A request of
        // 8 x 8 picks factor 4/8, which gives 12 x 8; at 3/8 it would be only 9 x 6.
        const Bytes jpeg =
            test::encodeJpeg(test::gradientRgb(24, 16), 24, 16, {.progressive = progressive});
        const ImageHeader header = *ImageHeader::read(jpeg);
        ASSERT_TRUE(ImageDecoder::decode(jpeg, header).has_value());
        const size_t firstScan = test::endOfFrameHeader(jpeg);
        for (size_t length = 0; length < jpeg.size(); ++length) {
            SCOPED_TRACE(length);
            const Bytes prefix(jpeg.begin(), jpeg.begin() + ptrdiff_t(length));
            // Copied into a buffer of exactly that size, so that AddressSanitizer sees any read
            // past it; before the first scan there is nothing to show.
            const auto pixels = ImageDecoder::decode(prefix, header, {8, 8});
            // Longer prefixes may decode or not, and either is accepted: how much a decoder needs
            // before it shows something depends on where the data stops. For them the test asks
            // only that the call returns without reading too far.
            if (length <= firstScan) {
                EXPECT_FALSE(pixels.has_value());
            }
        }
        EXPECT_TRUE(ImageDecoder::decode(jpeg, header).has_value());
    }
}

TEST(ImageDecoder, TheLoadCheckDecidesFromTheFirstRowsAndAsksForMoreOfAPrefix) {
    const Bytes baseline = test::encodeJpeg(test::gradientRgb(320, 240), 320, 240);
    const Bytes progressive =
        test::encodeJpeg(test::gradientRgb(320, 240), 320, 240, {.progressive = true});
    const Bytes png = test::encodePng(
        {.width = 32, .height = 32, .colorType = 2, .pixels = Bytes(32 * 32 * 3, 0x40)});
    Bytes damagedTables = baseline;
    // The first DQT's table id (the byte after its length) set to an id no decoder takes.
    for (size_t i = 2; i + 4 < damagedTables.size(); ++i)
        if (damagedTables[i] == 0xFF && damagedTables[i + 1] == 0xDB) {
            damagedTables[i + 4] = 0x7F;
            break;
        }
    Bytes damagedPng = png;
    // The first byte of the image data's zlib stream: no longer a deflate stream.
    for (size_t i = 8; i + 4 < damagedPng.size(); ++i)
        if (std::equal(damagedPng.begin() + ptrdiff_t(i), damagedPng.begin() + ptrdiff_t(i) + 4,
                       "IDAT")) {
            damagedPng[i + 4] ^= 0x0F;
            break;
        }
    // The copy holds exactly n bytes, so n must not exceed the size of the source.
    const auto prefix = [](const Bytes& b, size_t n) {
        return Bytes(b.begin(), b.begin() + ptrdiff_t(n));
    };
    // PngSuite's xcsn0g01 and xhdn0g08: the image data, or the header, intact under a wrong CRC.
    const auto withWrongCrc = [](const Bytes& b, const char* type) {
        Bytes out = b;
        // The first chunk's type stands at byte 12, after the signature (8) and the chunk's length
        // (4). Starting there also keeps i - 4, where the length is read, inside the file.
        for (size_t i = 12; i + 4 <= out.size(); ++i)
            if (std::equal(out.begin() + ptrdiff_t(i), out.begin() + ptrdiff_t(i) + 4, type)) {
                const size_t length = size_t(out[i - 4]) << 24 | size_t(out[i - 3]) << 16 |
                                      size_t(out[i - 2]) << 8 | out[i - 1];
                // A chunk is length, type, data, CRC, so the last CRC byte is 4 + length + 3 after
                // the start of the type. For IHDR, 13 bytes long at 12, that is byte 32. Only the
                // checksum changes; the data stays as it was.
                out[i + 4 + length + 3] ^= 0x01;
                break;
            }
        return out;
    };
    const Bytes pngIdatCrc = withWrongCrc(png, "IDAT");
    const Bytes pngIhdrCrc = withWrongCrc(png, "IHDR");
    using Check = ImageDecoder::Check;
    const ImageHeader jpegHeader = *ImageHeader::read(baseline);
    const ImageHeader progressiveHeader = *ImageHeader::read(progressive);
    const ImageHeader pngHeader = *ImageHeader::read(png);
    struct Case {
        std::string name;
        Bytes bytes;
        // A reference, not a copy: it points to the headers read above, which outlive the table.
        const ImageHeader& header;
        bool complete;
        Check expected;
    };
    // The prefix ending here appears twice in the table. As a part of a file it needs more bytes;
    // as a complete file it is undecodable, because no more will come. `complete` alone makes that
    // difference.
    const size_t scan = test::endOfFrameHeader(baseline);
    // The PNG prefix of 40 bytes covers the signature and IHDR (33 bytes) and 7 bytes of the next
    // chunk, so no image data. The prefix without its last 12 bytes drops only IEND: IDAT is whole
    // and its CRC is wrong, so the verdict is final although the file is incomplete.
    const std::vector<Case> cases = {
        {"baseline, whole", baseline, jpegHeader, true, Check::Decodable},
        {"progressive, whole", progressive, progressiveHeader, true, Check::Decodable},
        {"progressive, its first half", prefix(progressive, progressive.size() / 2),
         progressiveHeader, false, Check::Decodable},
        {"png, whole", png, pngHeader, true, Check::Decodable},
        {"baseline cut after its first rows", prefix(baseline, baseline.size() / 2), jpegHeader,
         true, Check::Decodable},
        {"baseline prefix past its first rows", prefix(baseline, baseline.size() / 2), jpegHeader,
         false, Check::Decodable},
        {"baseline prefix inside its headers", prefix(baseline, scan), jpegHeader, false,
         Check::NeedsMoreBytes},
        {"baseline whole file ending inside its headers", prefix(baseline, scan), jpegHeader, true,
         Check::Undecodable},
        {"baseline file ending right after the scan header", prefix(baseline, scan + 20),
         jpegHeader, true, Check::Undecodable},
        {"damaged quantisation table", damagedTables, jpegHeader, true, Check::Undecodable},
        {"png whose image data is not deflate", damagedPng, pngHeader, true, Check::Undecodable},
        {"png prefix before its image data", prefix(png, 40), pngHeader, false,
         Check::NeedsMoreBytes},
        {"png whose image data has a wrong CRC", pngIdatCrc, pngHeader, true, Check::Undecodable},
        {"png prefix holding image data with a wrong CRC",
         prefix(pngIdatCrc, pngIdatCrc.size() - 12), pngHeader, false, Check::Undecodable},
        {"png whose header has a wrong CRC", pngIhdrCrc, pngHeader, true, Check::Undecodable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImageDecoder::check(c.bytes, c.header, c.complete), c.expected);
    }
}

// The first row is left undecoded only where the file's length proves it is there: a long
// baseline file whose start holds just its headers is decodable from what the rest of the file
// must hold; anything that lets the decoder go further than its codes (a restart interval, a
// file ending in 0xFF), a progressive file and a file not much longer than its headers are
// still decided by decoding the row.
TEST(ImageDecoder, TheLoadCheckTakesALongBaselineFileForItsFirstRowWithoutDecodingIt) {
    // Sensor-like noise, so that every block has many codes.
    const auto noisy = [](int width, int height) {
        // Colour is computed from the coordinates alone, so each run encodes the same noise. The
        // channels take separate groups of 7 bits, at 0, 7 and 14, and so vary independently, each
        // between 64 and 64 + 127 = 191.
        return test::rgbImage(width, height, [](int x, int y) {
            const uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
            const auto c = [&](int shift) { return uint8_t(64 + ((h >> shift) & 127)); };
            return test::Rgb{c(0), c(7), c(14)};
        });
    };
    // Narrow and tall on purpose: with 4:2:0, 64 pixels are 4 coding units across and 2048 rows
    // are 128 rows of units, so the first row is a very small share of the file.
    const Bytes baseline =
        test::encodeJpeg(noisy(64, 2048), 64, 2048, {.quality = 90, .subsampling = 2});
    const Bytes progressive = test::encodeJpeg(
        noisy(64, 2048), 64, 2048, {.quality = 90, .subsampling = 2, .progressive = true});
    Bytes restarts = baseline;
    // A restart interval of one MCU, declared before the scan (the data has no RST markers,
    // which the decoder would find out only by decoding).
    const size_t sos = test::startOfScanMarker(restarts);
    restarts.insert(restarts.begin() + ptrdiff_t(sos), {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x01});
    // Keeps the headers and the first 2 bytes of scan data. The end is searched for in the given
    // bytes, because the inserted segment moves it by 6 in `restarts`.
    const auto start = [](const Bytes& b) {
        return Bytes(b.begin(), b.begin() + ptrdiff_t(test::endOfScanHeader(b) + 2));
    };
    // What a caller can know of a file without holding it all: its size and its last byte.
    const auto endOf = [](const Bytes& b) { return ImageDecoder::FileEnd{b.size(), b.back()}; };
    // Far longer than its first row of MCUs could take (4 MCUs of 6 blocks).
    ASSERT_GT(baseline.size(), 40'000u);
    using Check = ImageDecoder::Check;
    struct Case {
        std::string name;
        Bytes bytes;
        bool complete;
        std::optional<ImageDecoder::FileEnd> end;
        Check expected;
    };
    // The first row is 24 blocks. A block can take some 64 * 26 bits, about 208 bytes, so the row
    // may need nearly 5000: 4096 bytes after the headers prove nothing, while more than 40'000 do.
    const uint64_t headers = test::endOfScanHeader(baseline);
    // Five cases pass the very same bytes, start(baseline), and differ only in what is said about
    // the rest of the file. Their verdicts cover all three values, so each must come from
    // `complete` and `end`, not from the bytes.
    const std::vector<Case> cases = {
        {"baseline start, the file long", start(baseline), false, endOf(baseline),
         Check::Decodable},
        {"baseline start, nothing known of the rest", start(baseline), false, std::nullopt,
         Check::NeedsMoreBytes},
        {"baseline start, the file ending in 0xFF", start(baseline), false,
         ImageDecoder::FileEnd{baseline.size(), 0xFF}, Check::NeedsMoreBytes},
        {"baseline start, the file 4 KiB past its headers", start(baseline), false,
         ImageDecoder::FileEnd{headers + 4096, 0xD9}, Check::NeedsMoreBytes},
        {"baseline start with a restart interval, the file long", start(restarts), false,
         endOf(restarts), Check::NeedsMoreBytes},
        {"progressive start, the file long", start(progressive), false, endOf(progressive),
         Check::NeedsMoreBytes},
        {"baseline, whole", baseline, true, std::nullopt, Check::Decodable},
        {"baseline file ending 2 bytes into its scan", start(baseline), true, std::nullopt,
         Check::Undecodable},
        {"progressive, whole", progressive, true, std::nullopt, Check::Decodable},
    };
    // One header serves every case, as the three files share format and size; whether a file is
    // progressive or has restart intervals must therefore be found in its bytes.
    const ImageHeader header = *ImageHeader::read(baseline);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImageDecoder::check(c.bytes, header, c.complete, c.end), c.expected);
    }
}

TEST(ImageDecoder, ARegionDecodeEqualsThatRegionOfAWholeDecode) {
    struct Source {
        std::string name;
        int width, height;
        test::JpegOptions options;
        bool png;
    };
    const std::vector<Source> sources = {
        {"landscape 4:2:0", 400, 300, {.subsampling = 2}, false},
        {"portrait 4:4:4", 300, 400, {}, false},
        {"portrait 4:2:0 progressive", 240, 400, {.subsampling = 2, .progressive = true}, false},
        {"greyscale", 200, 120, {.grey = true}, false},
        {"png", 120, 90, {}, true},
    };
    // `requested` is the size wanted for the whole image, not for the cut, and so sets the scale;
    // `region` is then mapped to that scale.
    struct Cut {
        std::string name;
        PixelSize requested;
        PixelRect region; // in full-size stored pixels
    };
    for (const Source& source : sources) {
        const Bytes rgb = test::gradientRgb(source.width, source.height);
        // PNG keeps the gradient exactly, which is why its cuts are later held to a difference of
        // 0.
        const Bytes bytes =
            source.png ? test::encodePng({.width = source.width,
                                          .height = source.height,
                                          .colorType = 2,
                                          .pixels = rgb})
                       : test::encodeJpeg(rgb, source.width, source.height, source.options);
        const ImageHeader header = *ImageHeader::read(bytes);
        const int w = source.width, h = source.height;
        const std::vector<Cut> cuts = {
            {"aspect fill's middle third, full size", {}, {w / 3, 0, w / 3, h}},
            {"aspect fill's middle band, 5/8", {w * 5 / 8, h * 5 / 8}, {0, h / 4, w, h / 2}},
            {"a corner at 1/4", {w / 4, h / 4}, {w - 37, h - 29, 37, 29}},
            {"an odd window at 3/8", {w * 3 / 8, 1}, {13, 7, w / 2 + 1, h / 3 + 3}},
            {"one pixel", {}, {w / 2, h / 2, 1, 1}},
        };
        for (const Cut& cut : cuts) {
            SCOPED_TRACE(source.name + ", " + cut.name);
            const PixelSize size = ImageDecoder::decodedSize(header, cut.requested);
            // For the 400 x 300 source, the corner at 1/4 is {363, 271, 37, 29} in a 100 x 75
            // image. Its left edge, 90.75, goes down to 90 and its top, 67.75, to 67, which gives
            // a region of 10 x 8.
            const PixelRect region = ImageDecoder::decodedRegion(header, cut.requested, cut.region);
            // Asserted, not just expected, because the loop below uses region.x + x and region.y +
            // y as positions in the whole image.
            ASSERT_TRUE(PixelRect::of(size).contains(region));
            // Rounded out: the region covers what was asked, at most a pixel more on each side.
            const double sx = double(size.width) / w, sy = double(size.height) / h;
            // The scales come from the decoded size, which was rounded up: 300 at 3/8 is 113 wide,
            // not 112.5. The 1e-9 absorbs floating-point error where an edge falls exactly on a
            // pixel.
            EXPECT_LE(region.x, cut.region.x * sx + 1e-9);
            EXPECT_GE(region.x + region.width, (cut.region.x + cut.region.width) * sx - 1e-9);
            EXPECT_LE(region.width, cut.region.width * sx + 2);
            EXPECT_LE(region.height, cut.region.height * sy + 2);
            const auto whole = ImageDecoder::decode(bytes, header, cut.requested);
            const auto part = ImageDecoder::decode(bytes, header, cut.requested, cut.region);
            ASSERT_TRUE(whole.has_value());
            ASSERT_TRUE(part.has_value());
            // The sizes must match before pixels are compared, or the loop would run past the
            // smaller buffer.
            ASSERT_EQ(part->size(), region.size());
            int worst = 0;
            for (int y = 0; y < region.height; ++y)
                for (int x = 0; x < region.width; ++x)
                    worst = std::max(
                        worst, test::channelDistance(part->pixel(x, y),
                                                     whole->pixel(region.x + x, region.y + y)));
            // Within JPEG's rounding: chroma upsampling at the crop's edge.
            EXPECT_LE(worst, source.png ? 0 : 2);
        }
    }
}

TEST(ImageDecoder, CmykAndYcckJpegsDecodeToRgb) {
    // Red, in the inks that print it: no cyan, full magenta and yellow, no black.
    struct Case {
        std::string name;
        test::Cmyk stored;
        bool adobe;
        bool ycck;
    };
    // All three rows describe the same red. With the Adobe marker a stored value is 255 minus the
    // ink, so 255, 0, 0, 255 means no cyan, full magenta and yellow, no black. Reading one
    // convention as the other would give a wrong colour, not an error.
    const std::vector<Case> cases = {
        {"Adobe CMYK, inks stored inverted", {255, 0, 0, 255}, true, false},
        {"Adobe YCCK, inks stored inverted", {255, 0, 0, 255}, true, true},
        {"plain CMYK, inks as they are", {0, 255, 255, 0}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes jpeg = test::encodeCmykJpeg(32, 16, c.stored, c.adobe, c.ycck);
        const Decoded d = readAndDecode(jpeg);
        ASSERT_TRUE(d.pixels.has_value());
        EXPECT_LE(test::channelDistance(d.pixels->pixel(5, 5), 0xFFFF0000), 6)
            << std::hex << d.pixels->pixel(5, 5);
        EXPECT_EQ(ImageDecoder::check(jpeg, d.header, true), ImageDecoder::Check::Decodable);
        // Scaling and cropping must work for four-channel files too. 4 x 2 is exactly 1/8 of 32 x
        // 16, and the region {8, 0, 16, 16} becomes {1, 0, 2, 2} at that scale.
        const auto scaled = ImageDecoder::decode(jpeg, d.header, {4, 2}, {8, 0, 16, 16});
        ASSERT_TRUE(scaled.has_value());
        EXPECT_LE(test::channelDistance(scaled->pixel(0, 0), 0xFFFF0000), 6);
    }
}

TEST(ImageDecoder, OversizedImagesAreRefusedBeforeAnyPixelMemoryIsRequested) {
    // A PNG claiming 100000 x 100000 (40 GB decoded) with a few bytes of image data.
    Bytes png = test::encodePng({.width = 4, .height = 4, .colorType = 6, .pixels = Bytes(64, 1)});
    // IHDR stores the width in bytes 16 to 19 and the height in 20 to 23, high byte first; the
    // loop writes 0x000186A0, which is 100000, to both.
    for (int i = 0; i < 2; ++i) {
        png[16 + 4 * i] = 0x00, png[17 + 4 * i] = 0x01, png[18 + 4 * i] = 0x86,
                     png[19 + 4 * i] = 0xA0;
    }
    EXPECT_FALSE(ImageHeader::read(png).has_value());
    // A caller that builds the header itself is held to the same budget.
    const ImageHeader forged{ImageFormat::Png, 100000, 100000, 1};
    // 65535 is the largest side a JPEG frame header can state. At 4 bytes a pixel such an image
    // would take about 17 GB.
    const ImageHeader forgedJpeg{ImageFormat::Jpeg, 65535, 65535, 1};
    const Bytes jpeg = test::encodeJpeg(test::gradientRgb(16, 16), 16, 16);
    // Reset after the test images are made, so that the record holds only what the three refused
    // calls ask for.
    test::AllocationProbe::reset();
    EXPECT_FALSE(ImageDecoder::decode(png, forged).has_value());
    EXPECT_FALSE(ImageDecoder::decode(jpeg, forgedJpeg).has_value());
    EXPECT_FALSE(PixelBuffer::allocate({100000, 100000}).has_value());
    // The limit of 1 MiB leaves room for small working arrays, yet lies far below the gigabytes
    // that any of the three images would need.
    EXPECT_LT(test::AllocationProbe::largestArrayRequest(), size_t(1) << 20);
}

} // namespace
} // namespace imageio
