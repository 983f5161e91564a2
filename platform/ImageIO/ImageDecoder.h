#pragma once

#include <ImageIO/ImageHeader.h>
#include <ImageIO/PixelBuffer.h>

#include <cstdint>
#include <optional>
#include <span>

namespace imageio {

// Decodes JPEG (TurboJPEG) and PNG (libspng) bytes held in memory into PixelBuffers.
// Stateless apart from one TurboJPEG handle per thread; any thread, concurrently.
class ImageDecoder {
public:
    // The size decode() produces for `requested`, measured in the stored pixels' axes (before
    // orientation: a caller drawing an image of orientation 5..8 swaps the sides it asks for).
    // JPEG: the smallest TurboJPEG scaling factor (1/8 .. 1) whose output is at least
    // `requested` on both sides, so never larger than needed and never above full size.
    // PNG: always full size (libspng does not scale). A requested size with a side <= 0 asks
    // for full size.
    static PixelSize decodedSize(const ImageHeader& header, PixelSize requested);

    // Decodes `bytes`, whose header is `header` (from ImageHeader::read on the same bytes), at
    // decodedSize(header, requested). The orientation is not applied: the pixels are as stored
    // and header.orientation says how to show them (see orientedUpright). PNG transparency
    // (alpha channel or tRNS) comes out premultiplied; JPEG is opaque.
    // Returns nullopt for damaged or truncated data (a decoder warning counts as damage), data
    // that does not match `header`, or when memory is exhausted; never aborts the process.
    static std::optional<PixelBuffer> decode(std::span<const uint8_t> bytes,
                                             const ImageHeader& header, PixelSize requested = {});
};

} // namespace imageio
