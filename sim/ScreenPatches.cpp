#include "ScreenPatches.h"

#include <ImageIO/PngEncoder.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace lumsim {

std::optional<imageio::PixelBuffer> ScreenPatches::readPixels(const std::filesystem::path& path,
                                                              int width, int height) {
    const imageio::PixelSize size{width, height};
    if (!size.isWithinBudget()) return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<imageio::PixelBuffer> frame = imageio::PixelBuffer::allocate(size);
    struct stat info {};
    bool whole = frame && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                 uint64_t(info.st_size) == frame->byteCount();
    size_t done = 0;
    while (whole && done < frame->byteCount()) {
        const ssize_t n = ::read(fd, frame->data() + done, frame->byteCount() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) whole = false;
        else done += size_t(n);
    }
    ::close(fd);
    if (!whole) return std::nullopt;
    return frame;
}

std::optional<ScreenPatches::Rect> ScreenPatches::changedRect(const imageio::PixelBuffer& before,
                                                              const imageio::PixelBuffer& after) {
    if (before.size() != after.size()) return whole(after);
    const size_t rowBytes = size_t(after.stride());
    int top = 0;
    while (top < after.height() && std::memcmp(before.row(top), after.row(top), rowBytes) == 0)
        ++top;
    if (top == after.height()) return std::nullopt;
    int bottom = after.height() - 1;
    while (std::memcmp(before.row(bottom), after.row(bottom), rowBytes) == 0)
        --bottom;
    // Columns: each changed row narrows the search for the next.
    int left = after.width(), right = -1;
    for (int y = top; y <= bottom; ++y) {
        const auto* a = reinterpret_cast<const uint32_t*>(before.row(y));
        const auto* b = reinterpret_cast<const uint32_t*>(after.row(y));
        int x = 0;
        while (x < left && a[x] == b[x])
            ++x;
        left = std::min(left, x);
        int r = after.width() - 1;
        while (r > right && a[r] == b[r])
            --r;
        right = std::max(right, r);
    }
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

std::vector<ScreenPatches::Patch> ScreenPatches::encode(const imageio::PixelBuffer& frame,
                                                        Rect rect) {
    const auto encodeBand = [&frame, rect](int top, int rows) -> std::optional<Patch> {
        std::optional<imageio::PixelBuffer> band =
            imageio::PixelBuffer::allocate({rect.width, rows});
        if (!band) return std::nullopt;
        for (int y = 0; y < rows; ++y)
            std::memcpy(band->row(y), frame.row(top + y) + size_t(rect.x) * 4,
                        size_t(rect.width) * 4);
        std::optional<std::vector<uint8_t>> png = imageio::PngEncoder::encode(*band);
        if (!png) return std::nullopt;
        return Patch{rect.x, top, std::move(*png)};
    };
    std::vector<std::future<std::optional<Patch>>> bands;
    for (int top = rect.y; top < rect.y + rect.height; top += kBandRows) {
        const int rows = std::min(kBandRows, rect.y + rect.height - top);
        // The first band is this thread's own work; without threads to spare, so is the rest.
        std::launch how = top == rect.y ? std::launch::deferred : std::launch::async;
        try {
            bands.push_back(std::async(how, encodeBand, top, rows));
        } catch (const std::system_error&) {
            bands.push_back(std::async(std::launch::deferred, encodeBand, top, rows));
        }
    }
    std::vector<Patch> patches;
    bool failed = false;
    for (auto& band : bands) {
        std::optional<Patch> patch = band.get();
        if (!patch) failed = true;
        else patches.push_back(std::move(*patch));
    }
    if (failed) return {};
    return patches;
}

} // namespace lumsim
