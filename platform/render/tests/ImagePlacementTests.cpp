/*
 * Checks the arithmetic that places an image in a view, without rendering anything. One test
 * compares the rectangle for each listed content mode with numbers worked out by hand; the other
 * sends the centre of each stored pixel through the orientation matrix and compares the pixel it
 * lands on with ImageIO's own upright copy.
 */
#include <render/detail/ImagePlacement.h>

#include "RenderFixtures.h"

#include <ImageIO/Orientation.h>

#include <gtest/gtest.h>

namespace {

using render::detail::ImagePlacement;

// The tolerance absorbs floating-point rounding and nothing more: a rectangle half a pixel off
// fails.
void expectRect(CGRect actual, CGRect expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9);
}

TEST(ImagePlacementTest, ContentModesPlaceTheImageAsTheDeviceDoes) {
    // Bounds with an origin, as a scrolled view has; a wide image 200 x 50.
    const CGRect bounds{{10, 20}, {100, 50}};
    // Fit scales by min(100/200, 50/50) = 0.5, giving 100 x 25 at y = 20 + (50 - 25) / 2 = 32.5.
    // Fill scales by max = 1, giving x = 10 + (100 - 200) / 2 = -40. Aligned right, x = 10 + 100 -
    // 200 = -90. The image is as high as the bounds, so top, centre and bottom agree here.
    const CGSize wide{200, 50};
    struct Row {
        const char* name;
        UIViewContentMode mode;
        CGRect expected;
    } rows[] = {
        {"scale to fill", UIViewContentModeScaleToFill, {{10, 20}, {100, 50}}},
        {"redraw stretches like fill", UIViewContentModeRedraw, {{10, 20}, {100, 50}}},
        {"aspect fit: whole width, centred",
         UIViewContentModeScaleAspectFit,
         {{10, 32.5}, {100, 25}}},
        {"aspect fill: whole height, centred",
         UIViewContentModeScaleAspectFill,
         {{-40, 20}, {200, 50}}},
        {"centre", UIViewContentModeCenter, {{-40, 20}, {200, 50}}},
        {"top", UIViewContentModeTop, {{-40, 20}, {200, 50}}},
        {"bottom", UIViewContentModeBottom, {{-40, 20}, {200, 50}}},
        {"left", UIViewContentModeLeft, {{10, 20}, {200, 50}}},
        {"right", UIViewContentModeRight, {{-90, 20}, {200, 50}}},
        {"top left", UIViewContentModeTopLeft, {{10, 20}, {200, 50}}},
        {"top right", UIViewContentModeTopRight, {{-90, 20}, {200, 50}}},
        {"bottom left", UIViewContentModeBottomLeft, {{10, 20}, {200, 50}}},
        {"bottom right", UIViewContentModeBottomRight, {{-90, 20}, {200, 50}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expectRect(ImagePlacement::rectForContentMode(row.mode, bounds, wide), row.expected);
    }
    // A small tall image against the same bounds.
    const CGSize tall{20, 40};
    // Scale min(100/20, 50/40) = 1.25, so 25 x 50, centred at x = 10 + 75 / 2 = 47.5.
    expectRect(ImagePlacement::rectForContentMode(UIViewContentModeScaleAspectFit, bounds, tall),
               {{47.5, 20}, {25, 50}});
    // Scale max = 5, so 100 x 200, and y = 20 + (50 - 200) / 2 = -55.
    expectRect(ImagePlacement::rectForContentMode(UIViewContentModeScaleAspectFill, bounds, tall),
               {{10, -55}, {100, 200}});
    // Smaller than the bounds both ways, so this is the row that tells bottom from top: y = 20 +
    // 50 - 40 = 30.
    expectRect(ImagePlacement::rectForContentMode(UIViewContentModeBottomRight, bounds, tall),
               {{90, 30}, {20, 40}});
    // An empty image has no ratio to scale by; the answer must be an empty rectangle, not a
    // division by zero.
    expectRect(ImagePlacement::rectForContentMode(UIViewContentModeScaleAspectFill, bounds, {}),
               CGRectZero);
}

// The matrix must move each stored pixel to where ImageIO's own upright turn puts it.
TEST(ImagePlacementTest, OrientationMatrixAgreesWithImageIO) {
    // Unequal sides make a swapped width and height show up, and each pixel carries its own x and
    // y, so no two are alike.
    const imageio::PixelSize stored{5, 3};
    const imageio::PixelBuffer pixels =
        render::test::makePixels(stored.width, stored.height, [](int x, int y) {
            return 0xFF000000u | uint32_t(x) << 8 | uint32_t(y);
        });
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        std::optional<imageio::PixelBuffer> upright = imageio::orientedUpright(pixels, orientation);
        ASSERT_TRUE(upright);
        EXPECT_EQ(ImagePlacement::uprightSize(orientation, stored), upright->size());
        const cairo_matrix_t m = ImagePlacement::uprightFromStored(orientation, stored);
        for (int y = 0; y < stored.height; ++y) {
            for (int x = 0; x < stored.width; ++x) {
                // Centres, not corners: mirrored across a width of 5, the centre 0.5 goes to 4.5
                // and truncates to column 4, while the corner 0 would go to 5, outside the image.
                double ux = x + 0.5, uy = y + 0.5;
                cairo_matrix_transform_point(&m, &ux, &uy);
                ASSERT_EQ(upright->pixel(int(ux), int(uy)), pixels.pixel(x, y))
                    << "stored " << x << "," << y;
            }
        }
    }
}

} // namespace
