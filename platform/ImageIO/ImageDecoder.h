#pragma once

#include <ImageIO/ImageHeader.h>
#include <ImageIO/PixelBuffer.h>
#include <ImageIO/PixelRect.h>

#include <cstdint>
#include <optional>
#include <span>

namespace imageio {

// Decodes JPEG (libjpeg-turbo) and PNG (libspng) bytes held in memory into PixelBuffers, whole
// or only a region of them. Stateless; any thread, concurrently.
class ImageDecoder {
public:
    // The size of the whole image at the scale decode() works at for `requested`, measured in
    // the stored pixels' axes (before orientation: a caller drawing an image of orientation
    // 5..8 swaps the sides it asks for). JPEG: the smallest libjpeg scaling factor (1/8 .. 8/8)
    // whose output is at least `requested` on both sides, so never larger than needed and never
    // above full size. PNG: always full size (PNG does not scale). A requested size with a side
    // <= 0 asks for full size.
    static PixelSize decodedSize(const ImageHeader& header, PixelSize requested);

    // The part of the decodedSize() image that decode() produces for `region`, a rectangle of
    // the full-size stored pixels: scaled to decodedSize(), rounded out to whole pixels and
    // clipped to the image. An empty `region` stands for the whole image; so does one that
    // misses the image entirely (nothing would be drawn from it anyway).
    static PixelRect decodedRegion(const ImageHeader& header, PixelSize requested,
                                   PixelRect region);

    // Decodes `bytes`, whose header is `header` (from ImageHeader::read on the same bytes), at
    // decodedSize(header, requested), keeping only decodedRegion(header, requested, region):
    // the result is that region's size, and its pixels equal the same region of a whole decode
    // at that scale (JPEG columns outside it are never transformed, rows below it never read;
    // PNG rows below it are never inflated). The orientation is not applied: the pixels are as
    // stored and header.orientation says how to show them (see orientedUpright). PNG
    // transparency (alpha channel or tRNS) comes out premultiplied; JPEG is opaque, CMYK and
    // YCCK JPEGs converted to RGB (Adobe files store their inks inverted).
    // A JPEG cut short decodes as far as its data goes (the rest is grey, as the device shows
    // it); progressive JPEGs stop being read after 500 scans.
    // Returns nullopt for data that does not decode, data that does not match `header`, or when
    // memory is exhausted; never aborts the process.
    static std::optional<PixelBuffer> decode(std::span<const uint8_t> bytes,
                                             const ImageHeader& header, PixelSize requested = {},
                                             PixelRect region = {});

    enum class Check {
        Decodable,      // the first rows decode: the image can be shown
        Undecodable,    // it cannot: give no image
        NeedsMoreBytes, // `bytes` is a prefix that ends before the check could decide
    };

    // What a check of a file's start knows of the rest of the file.
    struct FileEnd {
        uint64_t length = 0;  // of the whole file
        uint8_t lastByte = 0; // its last byte
    };

    // Whether `bytes` (with `header` from ImageHeader::read) decode, decided cheaply at load:
    // JPEG: every marker up to and including the first scan's header is parsed as the decoder
    // does (tables, frame, scan), the decoder is started, then the first output row is decoded
    // at 1/8 scale (the first row of MCUs of the first scan, also for progressive files). That
    // decode is left out when the file is long enough that it cannot run out: a single Huffman
    // scan without restart markers with more bytes after its header than a first row can take
    // at the longest codes, in a file whose last byte is not 0xFF (JpegDecoder.cpp says why). PNG:
    // the CRC of every critical chunk inside `bytes` is checked, the chunks before the image
    // data are read and the first row is inflated and unfiltered.
    // `complete` says whether `bytes` is the whole file; for a prefix, `end` (when known) says
    // how the file goes on. A prefix that runs out before the check decides gives
    // NeedsMoreBytes, the whole file running out gives Undecodable. A JPEG whose data breaks
    // off after the first row counts as decodable (decode() shows what there is).
    static Check check(std::span<const uint8_t> bytes, const ImageHeader& header, bool complete,
                       std::optional<FileEnd> end = std::nullopt);
};

} // namespace imageio
