#include "ScreenPatches.h"

#include <Foundation/FileDescriptor.h>
#include <Foundation/WorkerPool.h>
#include <ImageIO/PngEncoder.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <thread>

namespace lumsim {

std::optional<imageio::PixelBuffer> ScreenPatches::readPixels(const std::filesystem::path& path,
                                                              imageio::PixelSize size) {
    if (!size.isWithinBudget()) return std::nullopt;
    const foundation::FileDescriptor fd = foundation::FileDescriptor::open(path.c_str(), O_RDONLY);
    if (!fd) return std::nullopt;
    std::optional<imageio::PixelBuffer> frame = imageio::PixelBuffer::allocate(size);
    struct stat info {};
    bool whole = frame && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
                 uint64_t(info.st_size) == frame->byteCount();
    if (whole) {
        const std::optional<size_t> read =
            fd.readInto(std::span<uint8_t>(frame->data(), frame->byteCount()));
        whole = read && *read == frame->byteCount();
    }
    if (!whole) return std::nullopt;
    return frame;
}

bool ScreenPatches::paste(std::shared_ptr<const imageio::PixelBuffer>& frame,
                          const imageio::PixelBuffer& part, int x, int y) {
    std::shared_ptr<imageio::PixelBuffer> target;
    if (frame.use_count() == 1) {
        target = std::const_pointer_cast<imageio::PixelBuffer>(frame);
    } else {
        std::optional<imageio::PixelBuffer> copy = imageio::PixelBuffer::allocate(frame->size());
        if (!copy) return false;
        std::memcpy(copy->data(), frame->data(), frame->byteCount());
        target = std::make_shared<imageio::PixelBuffer>(std::move(*copy));
    }
    for (int row = 0; row < part.height(); ++row)
        std::memcpy(target->row(y + row) + size_t(x) * 4, part.row(row), size_t(part.stride()));
    frame = std::move(target);
    return true;
}

std::vector<ScreenPatches::Patch> ScreenPatches::encode(const imageio::PixelBuffer& frame,
                                                        imageio::PixelRect rect) {
    const auto encodeBand = [&frame, rect](int top, int rows) -> std::optional<Patch> {
        std::optional<imageio::PixelBuffer> band =
            imageio::PixelBuffer::allocate({rect.width, rows});
        if (!band) return std::nullopt;
        for (int y = 0; y < rows; ++y)
            std::memcpy(band->row(y), frame.row(top + y) + size_t(rect.x) * 4,
                        size_t(rect.width) * 4);
        std::optional<std::vector<uint8_t>> png = imageio::PngEncoder::encode(
            *band, imageio::PngEncoder::kFastLevel, imageio::PngEncoder::Filter::None);
        if (!png) return std::nullopt;
        return Patch{rect.x, top, std::move(*png)};
    };
    // As many bands as there are cores, none smaller than kMinBandRows or larger than kBandRows.
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int bandRows =
        std::clamp((rect.height + cores - 1) / cores, std::min(kMinBandRows, kBandRows), kBandRows);
    const size_t count = size_t((rect.height + bandRows - 1) / bandRows);
    std::vector<std::optional<Patch>> bands(count);
    foundation::WorkerPool::shared().run(count, [&](size_t band) {
        const int top = rect.y + int(band) * bandRows;
        bands[band] = encodeBand(top, std::min(bandRows, rect.y + rect.height - top));
    });
    std::vector<Patch> patches;
    bool failed = false;
    for (std::optional<Patch>& band : bands) {
        if (!band)
            failed = true;
        else
            patches.push_back(std::move(*band));
    }
    if (failed) return {};
    return patches;
}

} // namespace lumsim
