#pragma once

#include <ImageIO/PixelBuffer.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace lumsim {

// Encodes PixelBuffers as PNG with libspng: 8-bit RGB when every pixel is opaque, 8-bit RGBA
// (colour no longer premultiplied) otherwise.
class PngWriter {
public:
    // Returns the PNG bytes, or nullopt for an empty buffer or when libspng fails.
    static std::optional<std::vector<uint8_t>> encode(const imageio::PixelBuffer& pixels);
};

} // namespace lumsim
