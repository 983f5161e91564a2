#pragma once

#include <ImageIO/ImageHeader.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace imageio {

// A JPEG shown upright as it is stored, encoded again as JpegEncoder encodes its decode (4:2:0,
// TurboJPEG's quality for `quality`), a band of rows at a time: the decoder's rows go straight
// to the encoder, so the whole image never exists in memory, only the file read and the file
// made. For a 48-megapixel photo that is a few MiB against the 183 MiB of its pixels. The rows
// are those TurboJPEG's decode gives (the same upsampling and IDCT), so the result is what
// decoding the file and encoding the pixels gives.
//
// Only for what it can take as it comes: a JPEG (header.format) with EXIF orientation 1 whose
// colour is YCbCr, RGB or grey, read to its end without damage. Anything else (CMYK, another
// orientation, a file cut short or damaged, memory failing) gives nullopt, with nothing kept:
// decode and encode it instead. Any thread, concurrently.
class JpegTranscoder {
public:
    static std::optional<std::vector<uint8_t>> transcode(std::span<const uint8_t> bytes,
                                                         const ImageHeader& header, double quality);
};

} // namespace imageio
