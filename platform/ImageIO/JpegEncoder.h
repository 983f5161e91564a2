#pragma once

#include <ImageIO/PixelBuffer.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace imageio {

// Encodes PixelBuffers as baseline JPEG with TurboJPEG (4:2:0 chroma subsampling), as the
// device's UIImageJPEGRepresentation does. Any thread, concurrently (one handle per thread).
class JpegEncoder {
public:
    // `quality` 0..1 maps to TurboJPEG quality round(quality * 100), at least 1; values outside
    // are clamped (NaN counts as 0). `orientation` (EXIF 1..8, anything else as 1) is the one
    // the pixels are shown with: they are turned upright before encoding, so the output
    // carries no orientation tag and reads upright everywhere. JPEG has no alpha: the
    // premultiplied colour is encoded as it is, which is the image flattened onto black.
    // Returns the JPEG bytes (starting FF D8), or nullopt for an empty buffer or when
    // TurboJPEG or memory fails.
    static std::optional<std::vector<uint8_t>> encode(const PixelBuffer& pixels, double quality,
                                                      int orientation = 1);

    // The TurboJPEG quality (1..100) that `quality` 0..1 maps to.
    static int turboJpegQuality(double quality);
};

} // namespace imageio
