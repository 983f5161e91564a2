#pragma once

#include <ImageIO/ImageDecoder.h>

#include <cstdint>
#include <optional>
#include <span>

namespace imageio {

// JPEG through libjpeg-turbo's own interface, which TurboJPEG's does not reach: cropped and
// skipped scanlines, a cut-short file decoded as far as it goes, CMYK output, and stopping after
// the first rows. Internal to ImageIO (ImageDecoder is the public face). Any thread: every call
// makes its own decompressor.
class JpegDecoder {
public:
    // At `scaleEighths`/8 of full size (1..8), only the rows and columns of `region` (in
    // output pixels, inside the output). nullopt when the data does not decode, its size is not
    // `header`'s or memory fails.
    static std::optional<PixelBuffer> decode(std::span<const uint8_t> bytes,
                                             const ImageHeader& header, int scaleEighths,
                                             PixelRect region);

    // ImageDecoder::check for JPEG.
    static ImageDecoder::Check check(std::span<const uint8_t> bytes, bool complete,
                                     std::optional<ImageDecoder::FileEnd> end);
};

} // namespace imageio
