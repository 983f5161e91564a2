// HEIF/HEIC (the format a phone camera writes by default) through libheif. Internal to ImageIO
// (ImageHeader and ImageDecoder are the public face). Any thread: every call makes its own
// libheif context.
#pragma once

#include <ImageIO/ImageHeader.h>
#include <ImageIO/PixelBuffer.h>
#include <ImageIO/PixelRect.h>

#include <cstdint>
#include <optional>
#include <span>

namespace imageio {

class HeifDecoder {
public:
    // True when the bytes start with an ISO base media 'ftyp' box of a HEIF image brand.
    static bool looksLikeHeif(std::span<const uint8_t> bytes);
    // The primary image's size as it is shown: libheif applies the file's rotation and mirror
    // when it decodes, so the orientation is always 1. Unlike the JPEG and PNG readers this one
    // parses the container with libheif, which allocates. nullopt for anything libheif does not
    // read or an image without a primary picture.
    static std::optional<ImageHeader> readHeader(std::span<const uint8_t> bytes);
    // The whole primary image decoded (HEIF does not scale), the rows and columns of `region`
    // kept, as straight (not premultiplied) RGBA8. nullopt when it does not decode, its size is
    // not `header`'s or memory fails.
    static std::optional<PixelBuffer> decodeRgba(std::span<const uint8_t> bytes,
                                                 const ImageHeader& header, PixelRect region);
};

} // namespace imageio
