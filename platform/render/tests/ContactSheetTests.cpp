/*
 * Checks the joining of several images into one sheet, first in memory and then from PNG files on
 * disk. The in-memory tests build small flat-coloured images, call `compose` and probe single
 * pixels on either side of each expected boundary, so an offset wrong by one shows up. The file
 * tests write their inputs into a temporary directory, call `writePNG` and look at the sheet read
 * back, or at the error text and the absence of an output file. Two helpers move raw bytes to and
 * from disk, and a third forges a bare PNG header, which lets a test claim huge dimensions without
 * holding any pixels.
 */
#include <render/ContactSheet.h>
#include <render/PngFile.h>

#include "RenderFixtures.h"

#include <testing/TemporaryDirectory.h>

#include <ImageIO/JpegEncoder.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

using imageio::PixelBuffer;
using render::ContactSheet;
using render::PngFile;
using namespace render::test;

TEST(ContactSheetTest, LaysImagesSideBySideTopAligned) {
    const PixelBuffer a = makePixels(3, 5, [](int, int) { return kRed; });
    const PixelBuffer b = makePixels(4, 2, [](int, int) { return kGreen; });
    // The null entry must take neither a column nor a gap: the width is 3 + 2 + 4 = 9, where a
    // second gap would make it 11. The first image covers x = 0 to 2, the gap 3 and 4, the second
    // image 5 to 8.
    const PixelBuffer* images[] = {&a, nullptr, &b};
    std::optional<PixelBuffer> sheet =
        ContactSheet::compose(images, {.gap = 2, .background = kBlack});
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->size(), (imageio::PixelSize{3 + 2 + 4, 5}));
    EXPECT_EQ(sheet->pixel(2, 4), kRed);
    EXPECT_EQ(sheet->pixel(3, 0), kBlack) << "the gap";
    EXPECT_EQ(sheet->pixel(4, 0), kBlack) << "the gap";
    EXPECT_EQ(sheet->pixel(5, 0), kGreen);
    EXPECT_EQ(sheet->pixel(8, 1), kGreen);
    EXPECT_EQ(sheet->pixel(8, 2), kBlack) << "below the shorter image";
}

TEST(ContactSheetTest, LaysAGridOfScaledImagesWithTheirCaptionsUnder) {
    // Scaling to the column width of 20 keeps proportions: 40x80 shrinks to 20x40, 20x20 stays as
    // it is, and 10x30 grows to 20x60. The tallest result sets the height of both rows, although
    // it stands in the second.
    const PixelBuffer a = makePixels(40, 80, [](int, int) { return kRed; });
    const PixelBuffer b = makePixels(20, 20, [](int, int) { return kGreen; });
    const PixelBuffer c = makePixels(10, 30, [](int, int) { return kBlue; });
    const PixelBuffer* images[] = {&a, &b, &c};
    const std::string captions[] = {"1. a", "2. b", "3. c"};
    const ContactSheet::Layout layout{
        .columns = 2, .width = 20, .gap = 4, .margin = 6, .background = kBlack};
    std::optional<PixelBuffer> sheet = ContactSheet::compose(images, layout, captions);
    ASSERT_TRUE(sheet);
    // Cells as tall as the tallest scaled image (c: 20x60) and the caption band; two rows.
    const int cell = 60 + ContactSheet::kCaptionHeight;
    EXPECT_EQ(sheet->size(), (imageio::PixelSize{6 + 20 + 4 + 20 + 6, 6 + cell + 4 + cell + 6}));
    EXPECT_EQ(sheet->pixel(6 + 10, 6 + 20), kRed);
    // The second column starts at 6 + 20 + 4 = 30. Its image is 20 tall, so it ends at y = 26 and
    // the probe at 28 finds background.
    EXPECT_EQ(sheet->pixel(30 + 10, 6 + 10), kGreen);
    EXPECT_EQ(sheet->pixel(30 + 10, 6 + 22), kBlack) << "below the shorter image";
    EXPECT_EQ(sheet->pixel(6 + 10, 6 + cell + 4 + 30), kBlue) << "second row, scaled to 20x60";
    EXPECT_EQ(sheet->pixel(3, 3), kBlack) << "the margin";
    bool captionDrawn = false;
    // The scan starts at y = 46, where the first image, 40 tall after scaling, ends. It tests the
    // lowest byte, blue, which is 0 in the background, so only light caption pixels can pass 0x80.
    for (int y = 6 + 40; y < 6 + cell; ++y)
        for (int x = 6; x < 26; ++x)
            captionDrawn |= (sheet->pixel(x, y) & 0xFFu) > 0x80;
    EXPECT_TRUE(captionDrawn) << "light text in the band under the first image";
}

TEST(ContactSheetTest, RefusesNothingToShowAndNegativeGaps) {
    const PixelBuffer a = makePixels(3, 5, [](int, int) { return kRed; });
    // A list holding only a null pointer counts as nothing to show, just as an empty one would
    // leave no size for the sheet.
    const PixelBuffer* none[] = {nullptr};
    const PixelBuffer* one[] = {&a};
    std::string error;
    EXPECT_FALSE(ContactSheet::compose(none, {.gap = 2, .background = kBlack}, {}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ContactSheet::compose(one, {.gap = -1, .background = kBlack}, {}, &error));
}

TEST(ContactSheetTest, ComposesPngFilesIntoOne) {
    testsupport::TemporaryDirectory dir("render-test");
    // Translucent pixels must survive the trip through PNG (premultiplied in, premultiplied out).
    const PixelBuffer a = makePixels(6, 4, [](int x, int) { return x < 3 ? kBlue : 0x80800000u; });
    const PixelBuffer b = makePixels(2, 6, [](int, int) { return kWhite; });
    ASSERT_TRUE(PngFile::write(a, (dir / "a.png").string()));
    ASSERT_TRUE(PngFile::write(b, (dir / "b.png").string()));
    std::string error;
    ASSERT_TRUE(ContactSheet::writePNG({(dir / "a.png").string(), (dir / "b.png").string()},
                                       (dir / "sheet.png").string(),
                                       {.gap = 3, .background = kBlack}, {}, &error))
        << error;
    std::optional<PixelBuffer> sheet = PngFile::read((dir / "sheet.png").string(), &error);
    ASSERT_TRUE(sheet) << error;
    EXPECT_EQ(sheet->size(), (imageio::PixelSize{6 + 3 + 2, 6}));
    EXPECT_EQ(sheet->pixel(0, 0), kBlue);
    // Pixel 4 comes from the translucent half of the first image. Its expected alpha is still
    // 0x80, so the black background must not be blended in; a tolerance of 1 allows for rounding
    // in the conversion to and from PNG's straight alpha.
    EXPECT_TRUE(near(sheet->pixel(4, 0), 0x80800000u, 1)) << hex(sheet->pixel(4, 0));
    EXPECT_EQ(sheet->pixel(7, 0), kBlack);
    EXPECT_EQ(sheet->pixel(10, 5), kWhite);

    // One unreadable input fails the whole call even though the other is good, and the error has
    // to say which one.
    EXPECT_FALSE(ContactSheet::writePNG({(dir / "a.png").string(), (dir / "nope.png").string()},
                                        (dir / "bad.png").string(),
                                        {.gap = 3, .background = kBlack}, {}, &error));
    EXPECT_NE(error.find("nope.png"), std::string::npos) << error;
}

// A file that can't be opened gives an empty vector, not an error, so callers have to check the
// size.
std::vector<uint8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, closed at the end of the statement, so the bytes are flushed before
// the next step opens the file.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A PNG signature and IHDR chunk claiming `width` x `height`, with no image data after it.
std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height) {
    std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                  0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    // PNG stores integers with the high byte first: 9000 is 0x2328 and becomes 00 00 23 28.
    for (uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(side >> shift));
    bytes.insert(bytes.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return bytes;
}

// Each bad input, beside a good one, fails the sheet with a reason naming it, at once (a FIFO is
// never waited on), and writes nothing.
TEST(ContactSheetTest, RefusesEachBadInputWithItsReason) {
    testsupport::TemporaryDirectory dir("render-test");
    const PixelBuffer good = makePixels(
        64, 48, [](int x, int y) { return 0xFF000000u | uint32_t(x * 4 << 16 | y * 5); });
    ASSERT_TRUE(PngFile::write(good, (dir / "good.png").string()));
    const std::vector<uint8_t> png = bytesOf((dir / "good.png").string());
    // The damage below relies on this length: half the file must still hold the 33 bytes of
    // signature and IHDR, and the range from 50 to size - 20 must not be empty.
    ASSERT_GT(png.size(), 100u);

    std::optional<std::vector<uint8_t>> jpeg = imageio::JpegEncoder::encode(good, 0.9);
    ASSERT_TRUE(jpeg);
    // The name ends in .png but the content is JPEG, so the refusal has to come from the bytes.
    writeBytes((dir / "photo.png").string(), *jpeg);
    writeBytes((dir / "notes.png").string(), {'h', 'e', 'l', 'l', 'o', '\n'});
    writeBytes((dir / "half.png").string(),
               {png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2)});
    std::vector<uint8_t> damagedHeader = png;
    // Offset 24 follows the signature (8), chunk length (4), chunk type (4), width (4) and height
    // (4).
    damagedHeader[24] = 7; // no PNG has a bit depth of 7
    writeBytes((dir / "badheader.png").string(), damagedHeader);
    std::vector<uint8_t> damagedData = png;
    // Starting at 50 spares the header, and stopping 20 bytes early spares the closing 12-byte
    // IEND chunk, so the failure comes from the data between. XOR with a non-zero value changes
    // every byte it touches.
    for (size_t i = 50; i < png.size() - 20; ++i)
        damagedData[i] ^= 0x5A;
    writeBytes((dir / "baddata.png").string(), damagedData);
    writeBytes((dir / "huge.png").string(), pngHeaderOnly(9000, 9000));
    // A sound header over 20 GB of nothing (a sparse file): never read into memory.
    writeBytes((dir / "bloated.png").string(), png);
    // 20 << 30 is 21474836480, the byte count expected in the message below; it needs the 64-bit
    // literal because it overflows a 32-bit int.
    std::filesystem::resize_file((dir / "bloated.png").string(), 20ull << 30);
    ASSERT_EQ(::mkfifo((dir / "fifo.png").string().c_str(), 0644), 0);
    std::filesystem::create_directory((dir / "folder.png").string());

    struct Case {
        const char* name;
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", "none.png", "No such file or directory"},
        {"FIFO", "fifo.png", "not a regular file"},
        {"directory", "folder.png", "Is a directory"},
        {"JPEG", "photo.png", "not a PNG screenshot"},
        {"text", "notes.png", "not a PNG screenshot"},
        {"damaged header", "badheader.png", "damaged PNG header"},
        {"cut short", "half.png", "the PNG data is cut short"},
        {"damaged data", "baddata.png", "damaged PNG data"},
        {"header above the pixel budget", "huge.png", "the image is too large (9000x9000 pixels)"},
        {"file far larger than its image", "bloated.png",
         "the file is too large for a 64x48 image (21474836480 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh string for each case keeps an earlier reason from satisfying the comparison.
        std::string error;
        EXPECT_FALSE(ContactSheet::writePNG({(dir / "good.png").string(), (dir / c.file).string()},
                                            (dir / "sheet.png").string(),
                                            {.gap = 3, .background = kBlack}, {}, &error));
        EXPECT_EQ(error, "cannot read " + (dir / c.file).string() + ": " + c.reason);
        // The cases share one output path, so a sheet left behind by one would fail the later ones
        // too.
        EXPECT_FALSE(std::filesystem::exists((dir / "sheet.png").string()));
    }
}

TEST(ContactSheetTest, BoundsTheSheetByTheHeadersBeforeDecodingAny) {
    // Each input alone is within the budget, together they are not. Neither holds any image
    // data: had either been decoded, the error would say it is cut short.
    testsupport::TemporaryDirectory dir("render-test");
    writeBytes((dir / "a.png").string(), pngHeaderOnly(6000, 6000));
    writeBytes((dir / "b.png").string(), pngHeaderOnly(6000, 6000));
    std::string error;
    EXPECT_FALSE(ContactSheet::writePNG({(dir / "a.png").string(), (dir / "b.png").string()},
                                        (dir / "sheet.png").string(),
                                        {.gap = 16, .background = kBlack}, {}, &error));
    // The width is 6000 + 16 + 6000 = 12016, which gives 72,096,000 pixels against 36,000,000 for
    // each input. The search stops before the closing bracket because only the start of the
    // message is fixed here.
    EXPECT_NE(error.find("the sheet would be too large (12016x6000 pixels"), std::string::npos)
        << error;
    EXPECT_FALSE(std::filesystem::exists((dir / "sheet.png").string()));
}

} // namespace
