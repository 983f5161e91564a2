// PngFile: PNG files on the host, read into ImageIO pixel buffers (Cairo's PNG reader) and written
// from them (ImageIO's PngEncoder at its fast level). Paths are host paths, handed to the C library as they are; nothing is run through a
// shell. Any thread.
#pragma once

#include <ImageIO/PixelBuffer.h>

#include <optional>
#include <string>

namespace render {

class PngFile {
public:
    PngFile() = delete;

    // The image at `hostPath` in premultiplied ARGB32 (opaque images get alpha 255). nullopt,
    // with a one-line reason in `error` (may be null), when the file is missing or is not a PNG
    // Cairo reads, is above imageio::kMaxPixelCount pixels, or memory fails.
    static std::optional<imageio::PixelBuffer> read(const std::string& hostPath,
                                                    std::string* error = nullptr);

    // Writes `pixels` to `hostPath` as a PNG (RGB when opaque, else RGBA), replacing any file
    // there. False, with the reason in `error` (may be null, the system's reason for a failed
    // open or write), when the buffer is empty, the path is not a regular file (a FIFO is
    // refused without blocking) or the file cannot be written.
    static bool write(const imageio::PixelBuffer& pixels, const std::string& hostPath,
                      std::string* error = nullptr);
};

} // namespace render
