#include <render/detail/BoxBlur.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace render::detail {

namespace {

// sum / width, rounded, as a multiply and a shift: a division per sample costs more than the
// rest of a pass. Exact to within one step for the widths a blur uses (below 257).
struct Average {
    uint32_t factor;
    explicit Average(uint32_t width) : factor((65536u + width / 2) / width) {}
    uint8_t operator()(uint32_t sum) const {
        return uint8_t(std::min<uint32_t>(255, (sum * factor + 32768u) >> 16));
    }
};

// One box pass along a row of `count` pixels of C channels each, zeros beyond both ends.
// `line` is scratch space of at least count * C bytes.
template <int C>
void boxRow(uint8_t* row, int count, int radius, uint8_t* line) {
    if (radius <= 0 || count <= 0) return;
    std::memcpy(line, row, size_t(count) * C);
    const Average average(uint32_t(2 * radius + 1));
    uint32_t sum[C] = {};
    for (int i = 0; i < std::min(radius, count); ++i)
        for (int c = 0; c < C; ++c)
            sum[c] += line[i * C + c];
    for (int i = 0; i < count; ++i) {
        const int enter = i + radius;
        const int leave = i - radius - 1;
        if (enter < count)
            for (int c = 0; c < C; ++c)
                sum[c] += line[enter * C + c];
        if (leave >= 0)
            for (int c = 0; c < C; ++c)
                sum[c] -= line[leave * C + c];
        for (int c = 0; c < C; ++c)
            row[i * C + c] = average(sum[c]);
    }
}

// One box pass down the columns, a whole row at a time: each row of sums gains the row entering
// the box and loses the one leaving it, loops that run along contiguous bytes. The rows already
// overwritten that the box still has to let go of are kept in `ring` (radius + 1 rows).
void boxColumns(uint8_t* data, size_t rowBytes, int height, ptrdiff_t stride, int radius,
                std::vector<uint32_t>& sums, std::vector<uint8_t>& ring) {
    if (radius <= 0 || height <= 0) return;
    const Average average(uint32_t(2 * radius + 1));
    sums.assign(rowBytes, 0);
    ring.resize(rowBytes * size_t(radius + 1));
    uint32_t* const sum = sums.data();
    const auto add = [&](const uint8_t* row) {
        for (size_t i = 0; i < rowBytes; ++i)
            sum[i] += row[i];
    };
    for (int y = 0; y < std::min(radius, height); ++y)
        add(data + y * stride);
    for (int y = 0; y < height; ++y) {
        if (y + radius < height) add(data + (y + radius) * stride);
        // The slot of row y - radius - 1, which row y takes over once it has been let go.
        uint8_t* const slot = ring.data() + rowBytes * size_t(y % (radius + 1));
        if (y - radius - 1 >= 0)
            for (size_t i = 0; i < rowBytes; ++i)
                sum[i] -= slot[i];
        uint8_t* const row = data + y * stride;
        std::memcpy(slot, row, rowBytes);
        for (size_t i = 0; i < rowBytes; ++i)
            row[i] = average(sum[i]);
    }
}

// Blurs C interleaved 8-bit channels of each pixel, each on its own.
template <int C>
void blurChannels(uint8_t* data, int width, int height, int stride, double sigma) {
    if (!data || width <= 0 || height <= 0) return;
    const std::array<int, 3> widths = BoxBlur::boxWidths(sigma);
    if (widths[0] <= 1 && widths[2] <= 1) return;
    // All three boxes along a row while it is in the cache, then all three down the columns.
    std::vector<uint8_t> line(size_t(width) * C);
    for (int y = 0; y < height; ++y)
        for (int w : widths)
            boxRow<C>(data + ptrdiff_t(y) * stride, width, (w - 1) / 2, line.data());
    std::vector<uint32_t> sums;
    std::vector<uint8_t> ring;
    for (int w : widths)
        boxColumns(data, size_t(width) * C, height, stride, (w - 1) / 2, sums, ring);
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

void BoxBlur::blurAlpha(uint8_t* data, int width, int height, int stride, double sigma) {
    blurChannels<1>(data, width, height, stride, sigma);
}

void BoxBlur::blurPixels(uint8_t* data, int width, int height, int stride, double sigma) {
    blurChannels<4>(data, width, height, stride, sigma);
}

} // namespace render::detail
