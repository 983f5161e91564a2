/*
 * Takes the raw pixels of a frame's changed part from a file and lays them over the frame held so
 * far. Reading insists on the exact byte count, while pasting checks no bounds, so the caller must
 * know that the part fits.
 */
#include "ScreenPatches.h"

#include <Foundation/FileDescriptor.h>

#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>

namespace lumsim {

std::optional<imageio::PixelBuffer> ScreenPatches::readPixels(const std::filesystem::path& path,
                                                              imageio::PixelSize size) {
    if (!size.isWithinBudget()) return std::nullopt;
    const foundation::FileDescriptor fd = foundation::FileDescriptor::open(path.c_str(), O_RDONLY);
    if (!fd) return std::nullopt;
    std::optional<imageio::PixelBuffer> frame = imageio::PixelBuffer::allocate(size);
    struct stat info {};
    // A file one byte short or long is refused, and so is anything that is not a regular file.
    bool whole = frame && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
                 uint64_t(info.st_size) == frame->byteCount();
    if (whole) {
        const std::optional<size_t> read =
            fd.readInto(std::span<uint8_t>(frame->data(), frame->byteCount()));
        // The file may have shrunk since fstat, so the count really read decides.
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
    // Rows go one by one because the part's are shorter than the frame's; x = 10 starts 40 bytes
    // into a row.
    for (int row = 0; row < part.height(); ++row)
        std::memcpy(target->row(y + row) + size_t(x) * 4, part.row(row), size_t(part.stride()));
    frame = std::move(target);
    return true;
}

} // namespace lumsim
