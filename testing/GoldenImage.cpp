/*
 * Compares a rendered picture with a stored PNG pixel by pixel, allowing small channel differences
 * and a small share of pixels beyond them.
 */
#include <testing/GoldenImage.h>

#include <render/PngFile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace testsupport {

int channelDistance(uint32_t a, uint32_t b) {
    int worst = 0;
    // Takes one byte at a time. 0xFF102030 against 0xFF142030 gives 4. The bytes become int first,
    // so that the difference can be negative.
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

void expectMatchesGolden(const imageio::PixelBuffer& actual, const std::string& directory,
                         const std::string& name, int tolerance, double maxFraction) {
    const std::string path = directory + "/" + name + ".png";
    if (const char* update = std::getenv("RENDER_UPDATE_GOLDEN"); update && *update == '1') {
        std::string error;
        ASSERT_TRUE(render::PngFile::write(actual, path, &error)) << error;
        GTEST_SKIP() << "wrote " << path;
    }
    std::string error;
    std::optional<imageio::PixelBuffer> golden = render::PngFile::read(path, &error);
    ASSERT_TRUE(golden) << error;
    // Must stop here on a mismatch, because the loop reads the golden at the actual picture's
    // coordinates.
    ASSERT_EQ(golden->size(), actual.size()) << name;
    size_t off = 0;
    int worst = 0;
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const int d = channelDistance(actual.pixel(x, y), golden->pixel(x, y));
            worst = std::max(worst, d);
            if (d > tolerance) ++off;
        }
    }
    // With the default limit, a 390 x 844 picture may have 1645 of its 329160 pixels off.
    const double fraction = double(off) / (double(actual.width()) * actual.height());
    EXPECT_LE(fraction, maxFraction) << name << ": " << off << " pixels differ by more than "
                                     << tolerance << " (worst " << worst << ")";
}

} // namespace testsupport
