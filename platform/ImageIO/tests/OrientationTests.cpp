/*
 * Checks how orientedUpright moves pixels for the orientation values 1 to 8 and for values outside
 * that range. One test follows four marked corners against a table of where each is shown, another
 * applies several orientations in a row that must cancel out and compares every pixel. The last
 * expects an independent, unchanged copy.
 */
#include "TestImages.h"

#include <ImageIO/Orientation.h>

#include <gtest/gtest.h>

#include <string>

namespace imageio {
namespace {

using test::kBottomLeft;
using test::kBottomRight;
using test::kTopLeft;
using test::kTopRight;

// The EXIF definitions, by where each stored corner is displayed: for 6, the stored top row
// is shown down the right side (a quarter turn clockwise); for 8, down the left side.
TEST(Orientation, MarkedCornersLandWhereExifSaysTheyAreShown) {
    struct Case {
        std::string name;
        int orientation;
        // The stored corners shown at the upright top-left, top-right, bottom-left and
        // bottom-right.
        uint32_t tl, tr, bl, br;
    };
    const std::vector<Case> cases = {
        {"1 as stored", 1, kTopLeft, kTopRight, kBottomLeft, kBottomRight},
        {"2 mirrored", 2, kTopRight, kTopLeft, kBottomRight, kBottomLeft},
        {"3 half turn", 3, kBottomRight, kBottomLeft, kTopRight, kTopLeft},
        {"4 flipped", 4, kBottomLeft, kBottomRight, kTopLeft, kTopRight},
        {"5 transposed", 5, kTopLeft, kBottomLeft, kTopRight, kBottomRight},
        {"6 quarter turn clockwise", 6, kBottomLeft, kTopLeft, kBottomRight, kTopRight},
        {"7 transversed", 7, kBottomRight, kTopRight, kBottomLeft, kTopLeft},
        {"8 quarter turn counter-clockwise", 8, kTopRight, kBottomRight, kTopLeft, kBottomLeft},
    };
    // Odd sides larger than the 64-pixel tiles, so that partial tiles are covered.
    const int w = 131, h = 70;
    // 131 is 2 x 64 + 3 and 70 is 64 + 6, so both the right and the bottom edge end in partial
    // tiles.
    const PixelBuffer stored = test::cornerMarkedBuffer(w, h);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto upright = orientedUpright(stored, c.orientation);
        ASSERT_TRUE(upright.has_value());
        const bool swapped = c.orientation >= 5;
        ASSERT_EQ(upright->size(), swapped ? (PixelSize{h, w}) : (PixelSize{w, h}));
        const int uw = upright->width(), uh = upright->height();
        EXPECT_EQ(upright->pixel(0, 0), c.tl);
        EXPECT_EQ(upright->pixel(uw - 1, 0), c.tr);
        EXPECT_EQ(upright->pixel(0, uh - 1), c.bl);
        EXPECT_EQ(upright->pixel(uw - 1, uh - 1), c.br);
        int grey = 0;
        for (int y = 0; y < uh; ++y) {
            for (int x = 0; x < uw; ++x)
                grey += upright->pixel(x, y) == test::kGrey;
        }
        // 131 x 70 is 9170, so 9166 grey pixels are due; fewer means that some target pixel was
        // left unwritten or got a wrong value.
        EXPECT_EQ(grey, w * h - 4) << "every other pixel is carried over exactly once";
    }
}

// Each list of steps has to end where it began. For 5, 6, 2 the pixel at (10, 20) goes to (20,
// 10), then to (86, 20) as 96 - 10 is 86, and the mirror brings it back to (10, 20). Each list has
// an even number of side-swapping steps, so the size returns to 97 x 66 as well.
TEST(Orientation, TurnsComposeLikeRotations) {
    // Distinct pixel values show that every pixel, not only the corners, goes to one place.
    const int w = 97, h = 66;
    auto stored = PixelBuffer::allocate({w, h});
    ASSERT_TRUE(stored.has_value());
    // The values run from 0 to 6401, so the alpha byte is 0 even where the colour is not; they
    // survive only if pixels are moved as whole words and not blended or converted.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            stored->setPixel(x, y, uint32_t(y * w + x));
    }
    const auto same = [&](const PixelBuffer& a) {
        if (a.size() != stored->size()) return false;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (a.pixel(x, y) != stored->pixel(x, y)) return false;
            }
        }
        return true;
    };
    struct Case {
        std::string name;
        std::vector<int> steps;
    };
    const std::vector<Case> cases = {
        {"four quarter turns clockwise", {6, 6, 6, 6}},
        {"clockwise then counter-clockwise", {6, 8}},
        {"two half turns", {3, 3}},
        {"two quarter turns then a half turn", {6, 6, 3}},
        {"mirror twice", {2, 2}},
        {"flip twice", {4, 4}},
        {"transpose twice", {5, 5}},
        {"transverse twice", {7, 7}},
        {"mirror and flip make a half turn", {2, 4, 3}},
        {"transpose then a quarter turn clockwise is a mirror", {5, 6, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<PixelBuffer> current = orientedUpright(*stored, 1);
        for (int step : c.steps)
            current = orientedUpright(*current, step);
        ASSERT_TRUE(current.has_value());
        EXPECT_TRUE(same(*current));
    }
}

TEST(Orientation, OutOfRangeValuesCopyUnchanged) {
    const PixelBuffer stored = test::cornerMarkedBuffer(5, 3);
    for (int orientation : {0, 9, -1, 1000}) {
        SCOPED_TRACE(orientation);
        const auto copy = orientedUpright(stored, orientation);
        ASSERT_TRUE(copy.has_value());
        ASSERT_EQ(copy->size(), stored.size());
        // A different address shows that the result has its own storage, even when nothing had to
        // be turned.
        EXPECT_NE(copy->data(), stored.data());
        EXPECT_EQ(copy->pixel(4, 0), kTopRight);
        EXPECT_EQ(copy->pixel(0, 2), kBottomLeft);
    }
}

} // namespace
} // namespace imageio
