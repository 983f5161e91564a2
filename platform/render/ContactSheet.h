// ContactSheet: several images side by side on one canvas, for looking at screens together.
//
// Images are laid left to right in the order given, top-aligned, `gap` pixels apart, on a canvas
// as tall as the tallest and filled with `background` (premultiplied 0xAARRGGBB) where no image
// is. Any thread.
#pragma once

#include <ImageIO/PixelBuffer.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace render {

class ContactSheet {
public:
    ContactSheet() = delete;

    static constexpr int kDefaultGap = 16;
    static constexpr uint32_t kDefaultBackground = 0xFF202020;

    // The sheet of `images` (null entries are skipped). nullopt, with a reason in `error` (may be
    // null), when there is no image, `gap` is negative, or the sheet would be above
    // imageio::kMaxPixelCount pixels.
    static std::optional<imageio::PixelBuffer>
    compose(std::span<const imageio::PixelBuffer* const> images, int gap = kDefaultGap,
            uint32_t background = kDefaultBackground, std::string* error = nullptr);

    // Reads the PNGs at `inputPaths` (host paths), composes them and writes the sheet as a PNG at
    // `outputPath`. False, with the reason in `error` (may be null; it names the file at fault),
    // when any input does not read (PngFile::open and decode: a FIFO, a JPEG, a damaged PNG), the
    // sheet of the sizes their headers give would be too large (checked before any input is
    // decoded), compose() fails or the output cannot be written.
    static bool writePNG(const std::vector<std::string>& inputPaths, const std::string& outputPath,
                         int gap = kDefaultGap, uint32_t background = kDefaultBackground,
                         std::string* error = nullptr);
};

} // namespace render
