// ContactSheet: several images on one canvas, for looking at screens together: side by side at
// their own size, or in a grid scaled to one width with a caption under each.
//
// Images are laid left to right in the order given, `columns` to a row, top-aligned, `gap`
// pixels apart and `margin` pixels from the sheet's edges, on a canvas filled with `background`
// (premultiplied 0xAARRGGBB) where no image is. Every cell is as tall as the tallest image plus
// its caption's band. Images at their own size are copied exactly; scaled ones are painted over
// the background. Any thread.
#pragma once

#include <ImageIO/PixelBuffer.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace render {

// How ContactSheet lays its images out (below).
struct ContactSheetLayout {
    static constexpr int kDefaultGap = 16;
    static constexpr uint32_t kDefaultBackground = 0xFF202020;

    int columns = 0; // images to a row; 0: all in one row
    int width = 0;   // each image scaled to this width, keeping its shape; 0: its own size
    int gap = kDefaultGap;
    int margin = 0;
    uint32_t background = kDefaultBackground;
};

class ContactSheet {
public:
    ContactSheet() = delete;

    static constexpr int kDefaultGap = ContactSheetLayout::kDefaultGap;
    static constexpr uint32_t kDefaultBackground = ContactSheetLayout::kDefaultBackground;
    // The band under each image that holds its caption, and the caption's type size.
    static constexpr int kCaptionHeight = 56;
    static constexpr double kCaptionSize = 22;

    using Layout = ContactSheetLayout;

    // The sheet of `images` (null entries are skipped) with `captions[i]` under images[i] (no
    // captions, and no caption band, when `captions` is empty). nullopt, with a reason in `error`
    // (may be null), when there is no image, the gap, margin, columns or width is negative, or
    // the sheet would be above imageio::kMaxPixelCount pixels.
    static std::optional<imageio::PixelBuffer>
    compose(std::span<const imageio::PixelBuffer* const> images, const Layout& layout = {},
            std::span<const std::string> captions = {}, std::string* error = nullptr);

    // Reads the PNGs at `inputPaths` (host paths), composes them and writes the sheet as a PNG at
    // `outputPath`. False, with the reason in `error` (may be null; it names the file at fault),
    // when any input does not read (PngFile::open and decode: a FIFO, a JPEG, a damaged PNG), the
    // sheet of the sizes their headers give would be too large (checked before any input is
    // decoded), compose() fails or the output cannot be written.
    static bool writePNG(const std::vector<std::string>& inputPaths, const std::string& outputPath,
                         const Layout& layout = {}, std::span<const std::string> captions = {},
                         std::string* error = nullptr);

    // `image` scaled to `width` pixels wide, keeping its shape (at least one pixel tall), painted
    // over `background`. nullopt when `width` is not positive or memory fails.
    static std::optional<imageio::PixelBuffer>
    scaledToWidth(const imageio::PixelBuffer& image, int width,
                  uint32_t background = kDefaultBackground);
};

} // namespace render
