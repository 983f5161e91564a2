#include <render/detail/BoxBlur.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

using render::detail::BoxBlur;

// Three boxes of widths w stack variances (w^2 - 1) / 12; together they must make sigma^2, to
// within what odd whole widths allow.
TEST(BoxBlurTest, BoxWidthsAddUpToTheGaussiansVariance) {
    struct Row {
        const char* name;
        double sigma;
    } rows[] = {{"one pixel", 1}, {"a few", 2.5}, {"shadow at 3x", 9}, {"wide", 40}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::array<int, 3> widths = BoxBlur::boxWidths(row.sigma);
        double variance = 0;
        for (int w : widths) {
            EXPECT_EQ(w % 2, 1) << "box widths are odd so that each box is centred";
            variance += (double(w) * w - 1) / 12;
        }
        // Moving one box up by two changes the variance by about (w + 1) / 3.
        EXPECT_NEAR(std::sqrt(variance), row.sigma, 0.5 + row.sigma * 0.05);
    }
}

TEST(BoxBlurTest, SmallOrInvalidSigmaLeavesTheMaskAlone) {
    for (double sigma : {0.0, 0.3, -2.0, double(NAN), double(INFINITY)}) {
        SCOPED_TRACE(sigma);
        std::vector<uint8_t> mask(16 * 8, 0);
        mask[3 * 16 + 5] = 255;
        const std::vector<uint8_t> before = mask;
        BoxBlur::blurAlpha(mask.data(), 16, 8, 16, sigma);
        EXPECT_EQ(mask, before);
    }
}

// A straight edge blurred by a Gaussian of sigma follows the normal distribution's CDF across
// it: 255 * Phi(d / sigma) at distance d from the edge.
TEST(BoxBlurTest, StepEdgeFollowsTheGaussianProfile) {
    // Tall enough that the middle row is beyond the blur's reach of the top and bottom.
    constexpr int width = 200, height = 64, stride = 200;
    constexpr double sigma = 6;
    std::vector<uint8_t> mask(size_t(stride) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 100; x < width; ++x)
            mask[size_t(y) * stride + x] = 255;
    BoxBlur::blurAlpha(mask.data(), width, height, stride, sigma);
    for (int x = 70; x < 130; ++x) {
        SCOPED_TRACE(x);
        // Pixel x covers [x, x + 1): its centre is x + 0.5 - 100 from the edge.
        const double d = x + 0.5 - 100;
        const double expected = 255 * 0.5 * std::erfc(-d / (sigma * std::sqrt(2.0)));
        EXPECT_NEAR(mask[size_t(32) * stride + x], expected, 7);
    }
}

TEST(BoxBlurTest, KeepsTheMaskSumAndSpreadsEvenly) {
    constexpr int width = 64, height = 48, stride = 64; // with margins of more than 3 sigma
    std::vector<uint8_t> mask(size_t(stride) * height, 0);
    for (int y = 18; y < 30; ++y)
        for (int x = 26; x < 38; ++x)
            mask[size_t(y) * stride + x] = 200;
    const double before = std::accumulate(mask.begin(), mask.end(), 0.0);
    BoxBlur::blurAlpha(mask.data(), width, height, stride, 3);
    const double after = std::accumulate(mask.begin(), mask.end(), 0.0);
    EXPECT_NEAR(after, before, before * 0.02);
    // The square's centre, 31.5 / 23.5, is a centre of symmetry of the blur too.
    for (int d = 0; d < 10; ++d) {
        SCOPED_TRACE(d);
        EXPECT_NEAR(mask[size_t(23) * stride + 31 - d], mask[size_t(23) * stride + 32 + d], 1);
        EXPECT_NEAR(mask[size_t(23 - d) * stride + 31], mask[size_t(24 + d) * stride + 31], 1);
    }
    EXPECT_LT(mask[size_t(23) * stride + 31], 200) << "the peak is lowered";
    EXPECT_GT(mask[size_t(23) * stride + 22], 0) << "coverage spreads past the square";
}

TEST(BoxBlurTest, RespectsTheStrideAndTouchesNoPadding) {
    constexpr int width = 10, height = 10, stride = 16;
    std::vector<uint8_t> mask(size_t(stride) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = width; x < stride; ++x)
            mask[size_t(y) * stride + x] = 77;
    mask[size_t(5) * stride + 5] = 255;
    BoxBlur::blurAlpha(mask.data(), width, height, stride, 1.5);
    for (int y = 0; y < height; ++y)
        for (int x = width; x < stride; ++x)
            EXPECT_EQ(mask[size_t(y) * stride + x], 77);
    EXPECT_GT(mask[size_t(5) * stride + 7], 0);
}

// Each channel of a 32-bit pixel is blurred exactly as that channel alone would be as a mask.
TEST(BoxBlurTest, PixelsBlurEachChannelAsItsOwnMask) {
    constexpr int width = 24, height = 18, stride = width * 4 + 8;
    std::vector<uint8_t> pixels(size_t(stride) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                pixels[size_t(y) * stride + size_t(x) * 4 + c] =
                    uint8_t((x * 37 + y * 11 + c * 90) % 256);
    std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(size_t(width) * height));
    for (int c = 0; c < 4; ++c)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                planes[c][size_t(y) * width + x] = pixels[size_t(y) * stride + size_t(x) * 4 + c];

    BoxBlur::blurPixels(pixels.data(), width, height, stride, 2.5);
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        BoxBlur::blurAlpha(planes[c].data(), width, height, width, 2.5);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(pixels[size_t(y) * stride + size_t(x) * 4 + c],
                          planes[c][size_t(y) * width + x])
                    << x << "," << y;
    }
    for (int y = 0; y < height; ++y)
        for (int x = width * 4; x < stride; ++x)
            EXPECT_EQ(pixels[size_t(y) * stride + x], 0) << "padding untouched";
}

} // namespace
