#pragma once

#include <ImageIO/PixelSize.h>

#include <cstdint>
#include <optional>
#include <span>

namespace imageio {

enum class ImageFormat { Jpeg, Png, Heic };

// What an encoded image says about itself, read from its first bytes without decoding.
// Value type; any thread.
struct ImageHeader {
    ImageFormat format = ImageFormat::Jpeg;
    // Size of the stored pixels, before the orientation is applied.
    int width = 0;
    int height = 0;
    // EXIF orientation 1..8: how the stored pixels are turned for display. JPEG takes it from
    // its APP1 "Exif" block (1 when there is none or it is damaged); PNG is always 1.
    int orientation = 1;

    // Reads the header from the content alone, whatever the caller calls the file: JPEG by its
    // SOI marker and frame (SOF) header, PNG by its signature and IHDR chunk, HEIC by its 'ftyp'
    // brand and primary image (through libheif, the one reader here that allocates; its
    // orientation is 1 because decoding applies the file's own rotation). Returns nullopt
    // for any other content, a truncated or malformed header, a JPEG coding process that the
    // decoder cannot decode (lossless, hierarchical, other than 8-bit), a zero size, or more
    // than kMaxPixelCount pixels. Never reads outside `bytes` and never allocates.
    static std::optional<ImageHeader> read(std::span<const uint8_t> bytes);
    // The format the first bytes claim (JPEG's SOI marker, PNG's signature, a HEIF brand in an
    // 'ftyp' box) without reading further: what read() tries, so that a caller can say what it
    // found when read() refuses. nullopt for anything else.
    static std::optional<ImageFormat> claimedFormat(std::span<const uint8_t> bytes);

    PixelSize size() const { return {width, height}; }
    // Size once the orientation is applied: width and height swap for orientations 5..8.
    PixelSize uprightSize() const;
};

} // namespace imageio
