#pragma once

#include <ImageIO/PixelBuffer.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumsim {

// What serve streams of the screen: only the part of a frame that differs from the one before,
// as PNGs of horizontal bands encoded side by side on the machine's cores, so that a toggle's
// cross-fade costs the toggle's pixels and a page swipe is not held up by one long encode.
// Pure functions; any thread.
class ScreenPatches {
public:
    ScreenPatches() = delete;

    // Rows per band: small enough that a full frame spreads over the cores, large enough that
    // each PNG's own overhead stays negligible.
    static constexpr int kBandRows = 256;

    struct Rect {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        friend bool operator==(const Rect&, const Rect&) = default;
    };
    struct Patch {
        int x = 0;
        int y = 0;
        std::vector<uint8_t> png;
    };

    // A frame as a host's "pixels" screenshot writes it (HostKit/RendererScreenshots.h), of
    // `width` x `height`; nullopt when the file cannot be read or does not hold exactly that.
    static std::optional<imageio::PixelBuffer> readPixels(const std::filesystem::path& path,
                                                          int width, int height);

    // The smallest rectangle holding every pixel where `before` and `after` differ; nullopt
    // when none do. Frames of different sizes differ everywhere: the whole of `after`.
    static std::optional<Rect> changedRect(const imageio::PixelBuffer& before,
                                           const imageio::PixelBuffer& after);
    static Rect whole(const imageio::PixelBuffer& frame) {
        return {0, 0, frame.width(), frame.height()};
    }

    // `rect` of `frame` (which it must lie in) as PNGs of bands of at most kBandRows rows, top
    // to bottom. Empty when memory or encoding fails.
    static std::vector<Patch> encode(const imageio::PixelBuffer& frame, Rect rect);
};

} // namespace lumsim
