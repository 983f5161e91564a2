#pragma once

#include <ImageIO/PixelBuffer.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace imageio {

// Encodes opaque PixelBuffers as HEIC (HEVC in HEIF, through libheif and its x265 encoder), the
// format a phone camera writes by default, for the photo library the simulator installs and for
// tests. Any thread, concurrently (one libheif context per call).
class HeifEncoder {
public:
    // `quality` 0..100. Returns the file's bytes, or nullopt for an empty buffer or when libheif
    // has no HEVC encoder or fails.
    static std::optional<std::vector<uint8_t>> encode(const PixelBuffer& pixels, int quality);
};

} // namespace imageio
