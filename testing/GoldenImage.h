// GoldenImage: pictures compared with PNG files checked by eye (a module's tests/golden/).
#pragma once

#include <ImageIO/PixelBuffer.h>

#include <cstdint>
#include <string>

namespace testsupport {

// The largest difference of any of A, R, G, B between two pixels (0xAARRGGBB).
int channelDistance(uint32_t a, uint32_t b);

// Compares `actual` with <directory>/<name>.png: passes when at most `maxFraction` of the pixels
// differ by more than `tolerance` in any channel; a test failure naming how many did otherwise.
// With the environment variable RENDER_UPDATE_GOLDEN=1 it writes the golden instead and skips.
void expectMatchesGolden(const imageio::PixelBuffer& actual, const std::string& directory,
                         const std::string& name, int tolerance = 16, double maxFraction = 0.005);

} // namespace testsupport
