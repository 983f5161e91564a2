#pragma once

#include <ImageIO/PixelBuffer.h>
#include <ImageIO/PixelRect.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumsim {

// What serve takes of the screen: only the part of a frame that differs from the one before (a
// host's "changes" screenshot, HostKit/RendererScreenshots.h), read and pasted over the frame it
// holds. Pure functions; any thread.
class ScreenPatches {
public:
    ScreenPatches() = delete;

    // Pixels as a host's "changes" screenshot writes them, `size` of them; nullopt when the file
    // cannot be read or does not hold exactly that.
    static std::optional<imageio::PixelBuffer> readPixels(const std::filesystem::path& path,
                                                          imageio::PixelSize size);

    // Puts `part` over `frame` at (x, y), where it must fit: in place when nobody else holds
    // the frame (use_count 1; it must have been made non-const), else into a copy that `frame`
    // then points to. False, `frame` unchanged, when memory fails.
    static bool paste(std::shared_ptr<const imageio::PixelBuffer>& frame,
                      const imageio::PixelBuffer& part, int x, int y);
};

} // namespace lumsim
