#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lumsim {

// Adds an EXIF orientation to an encoded JPEG, as a camera writes it: an APP1 segment
// "Exif\0\0" right after the SOI marker, holding a big-endian TIFF header and one IFD with the
// single entry Orientation (tag 0x0112, SHORT). The image data is left as it is.
class ExifWriter {
public:
    // Returns a copy of `jpeg` with the segment inserted, or nullopt when `jpeg` does not start
    // with SOI (FF D8) or `orientation` is outside 1..8.
    static std::optional<std::vector<uint8_t>> withOrientation(std::span<const uint8_t> jpeg,
                                                               int orientation);

    // The APP1 segment alone, marker included.
    static std::vector<uint8_t> orientationSegment(uint16_t orientation);
};

} // namespace lumsim
