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

// What serve streams of the screen: only the part of a frame that differs from the one before
// (a host's "changes" screenshot, HostKit/RendererScreenshots.h), as PNGs of horizontal bands
// encoded side by side on the machine's cores, so that a toggle's cross-fade costs the toggle's
// pixels and a page swipe is not held up by one long encode. Pure functions; any thread.
class ScreenPatches {
public:
    ScreenPatches() = delete;

    // Rows per band: a rectangle is cut into as many bands as the machine has cores, of at most
    // kBandRows and, so that each PNG's own overhead and its thread stay negligible, at least
    // kMinBandRows.
    static constexpr int kBandRows = 256;
    static constexpr int kMinBandRows = 32;

    struct Patch {
        int x = 0;
        int y = 0;
        std::vector<uint8_t> png;
    };

    // Pixels as a host's "changes" screenshot writes them, `size` of them; nullopt when the file
    // cannot be read or does not hold exactly that.
    static std::optional<imageio::PixelBuffer> readPixels(const std::filesystem::path& path,
                                                          imageio::PixelSize size);

    // Puts `part` over `frame` at (x, y), where it must fit: in place when nobody else holds
    // the frame (use_count 1; it must have been made non-const), else into a copy that `frame`
    // then points to. False, `frame` unchanged, when memory fails.
    static bool paste(std::shared_ptr<const imageio::PixelBuffer>& frame,
                      const imageio::PixelBuffer& part, int x, int y);

    // `rect` of `frame` (which it must lie in) as PNGs of bands, top to bottom, encoded by this
    // thread and WorkerPool::shared(), fast (zlib's fastest level, rows unfiltered) rather than
    // small. Empty when memory or encoding fails.
    static std::vector<Patch> encode(const imageio::PixelBuffer& frame, imageio::PixelRect rect);
};

} // namespace lumsim
