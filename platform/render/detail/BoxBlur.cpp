/*
 * Turns sigma into three box widths, then runs those boxes along every row and afterwards down
 * every column. Both public blurs share one routine and differ only in channel count, and a
 * running sum keeps the cost of a pass independent of the radius.
 */
#include <render/detail/BoxBlur.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace render::detail {

namespace {

// One box pass over `count` samples `step` bytes apart, with zeros beyond both ends. `line` is
// scratch space of at least `count` bytes.
void boxPass(uint8_t* first, int count, ptrdiff_t step, int radius, std::vector<uint8_t>& line) {
    if (radius <= 0 || count <= 0) return;
    // Results overwrite the samples in place while the window must later subtract their original
    // values, so it reads this copy.
    for (int i = 0; i < count; ++i)
        line[size_t(i)] = first[i * step];
    const uint32_t width = uint32_t(2 * radius + 1);
    const uint32_t half = width / 2;
    uint32_t sum = 0;
    // Leaves out the sample at `radius`, which the main loop adds at i = 0 to complete the first
    // window.
    for (int i = 0; i < std::min(radius, count); ++i)
        sum += line[size_t(i)];
    for (int i = 0; i < count; ++i) {
        const int enter = i + radius;
        const int leave = i - radius - 1;
        if (enter < count) sum += line[size_t(enter)];
        if (leave >= 0) sum -= line[size_t(leave)];
        first[i * step] = uint8_t((sum + half) / width);
    }
}

} // namespace

std::array<int, 3> BoxBlur::boxWidths(double sigma) {
    if (!std::isfinite(sigma) || sigma < 0.5) return {1, 1, 1};
    constexpr int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    // How many boxes take the lower width for the variances, (w * w - 1) / 12 each, to add up to
    // sigma squared. Sigma 2 gives widths 3 and 5 and m = 1.5, rounded to 2: boxes 3, 3, 5.
    const double m =
        (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const int lowerCount = int(std::lround(m));
    std::array<int, 3> widths{};
    for (int i = 0; i < n; ++i)
        widths[size_t(i)] = i < lowerCount ? lower : upper;
    return widths;
}

// Blurs `channels` interleaved 8-bit channels of each pixel, each on its own.
void blurChannels(uint8_t* data, int width, int height, int stride, int channels, double sigma) {
    if (!data || width <= 0 || height <= 0) return;
    const std::array<int, 3> widths = BoxBlur::boxWidths(sigma);
    // The last width is the largest: sigma 1 gives 1, 1, 3 and still has to blur.
    if (widths[0] <= 1 && widths[2] <= 1) return;
    std::vector<uint8_t> line(size_t(std::max(width, height)));
    for (int w : widths) {
        const int radius = (w - 1) / 2;
        for (int y = 0; y < height; ++y)
            for (int c = 0; c < channels; ++c)
                boxPass(data + ptrdiff_t(y) * stride + c, width, channels, radius, line);
    }
    for (int w : widths) {
        const int radius = (w - 1) / 2;
        // Each byte column holds one channel, so stepping by the stride never mixes channels.
        for (int x = 0; x < width * channels; ++x)
            boxPass(data + x, height, stride, radius, line);
    }
}

void BoxBlur::blurAlpha(uint8_t* data, int width, int height, int stride, double sigma) {
    blurChannels(data, width, height, stride, 1, sigma);
}

void BoxBlur::blurPixels(uint8_t* data, int width, int height, int stride, double sigma) {
    blurChannels(data, width, height, stride, 4, sigma);
}

} // namespace render::detail
