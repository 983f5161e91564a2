#include <render/ContactSheet.h>
#include <render/PngFile.h>

#include "RenderFixtures.h"

#include <gtest/gtest.h>

namespace {

using imageio::PixelBuffer;
using render::ContactSheet;
using render::PngFile;
using namespace render::test;

TEST(ContactSheetTest, LaysImagesSideBySideTopAligned) {
    const PixelBuffer a = makePixels(3, 5, [](int, int) { return kRed; });
    const PixelBuffer b = makePixels(4, 2, [](int, int) { return kGreen; });
    const PixelBuffer* images[] = {&a, nullptr, &b};
    std::optional<PixelBuffer> sheet = ContactSheet::compose(images, 2, kBlack);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->size(), (imageio::PixelSize{3 + 2 + 4, 5}));
    EXPECT_EQ(sheet->pixel(2, 4), kRed);
    EXPECT_EQ(sheet->pixel(3, 0), kBlack) << "the gap";
    EXPECT_EQ(sheet->pixel(4, 0), kBlack) << "the gap";
    EXPECT_EQ(sheet->pixel(5, 0), kGreen);
    EXPECT_EQ(sheet->pixel(8, 1), kGreen);
    EXPECT_EQ(sheet->pixel(8, 2), kBlack) << "below the shorter image";
}

TEST(ContactSheetTest, RefusesNothingToShowAndNegativeGaps) {
    const PixelBuffer a = makePixels(3, 5, [](int, int) { return kRed; });
    const PixelBuffer* none[] = {nullptr};
    const PixelBuffer* one[] = {&a};
    std::string error;
    EXPECT_FALSE(ContactSheet::compose(none, 2, kBlack, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ContactSheet::compose(one, -1, kBlack, &error));
}

TEST(ContactSheetTest, ComposesPngFilesIntoOne) {
    TempDir dir;
    // Translucent pixels must survive the trip through PNG (premultiplied in, premultiplied out).
    const PixelBuffer a = makePixels(6, 4, [](int x, int) { return x < 3 ? kBlue : 0x80800000u; });
    const PixelBuffer b = makePixels(2, 6, [](int, int) { return kWhite; });
    ASSERT_TRUE(PngFile::write(a, dir.path("a.png")));
    ASSERT_TRUE(PngFile::write(b, dir.path("b.png")));
    std::string error;
    ASSERT_TRUE(ContactSheet::writePNG({dir.path("a.png"), dir.path("b.png")},
                                       dir.path("sheet.png"), 3, kBlack, &error))
        << error;
    std::optional<PixelBuffer> sheet = PngFile::read(dir.path("sheet.png"), &error);
    ASSERT_TRUE(sheet) << error;
    EXPECT_EQ(sheet->size(), (imageio::PixelSize{6 + 3 + 2, 6}));
    EXPECT_EQ(sheet->pixel(0, 0), kBlue);
    EXPECT_TRUE(near(sheet->pixel(4, 0), 0x80800000u, 1)) << hex(sheet->pixel(4, 0));
    EXPECT_EQ(sheet->pixel(7, 0), kBlack);
    EXPECT_EQ(sheet->pixel(10, 5), kWhite);

    EXPECT_FALSE(ContactSheet::writePNG({dir.path("a.png"), dir.path("nope.png")},
                                        dir.path("bad.png"), 3, kBlack, &error));
    EXPECT_NE(error.find("nope.png"), std::string::npos) << error;
}

} // namespace
