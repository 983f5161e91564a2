/*
 * Encoding maps the quality, turns the pixels upright where the orientation asks for it, then
 * compresses them with the calling thread's own TurboJPEG handle, which is dropped after a
 * failure.
 */
#include <ImageIO/JpegEncoder.h>

#include <ImageIO/Orientation.h>

#include "TurboJpegHandles.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace imageio {
namespace {

struct TurboJpegFree {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

std::optional<std::vector<uint8_t>> compress(const PixelBuffer& pixels, int quality) {
    tjhandle handle = TurboJpegHandles::compressor();
    if (!handle || pixels.byteCount() == 0) return std::nullopt;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // With a null output pointer and no flags, TurboJPEG allocates the output itself and sets its
    // size.
    const int status =
        tjCompress2(handle, pixels.data(), pixels.width(), pixels.stride(), pixels.height(),
                    kTurboJpegXrgb, &out, &outSize, TJSAMP_420, quality, 0);
    // TurboJPEG may have allocated even when it failed.
    std::unique_ptr<unsigned char, TurboJpegFree> owned(out);
    if (status != 0 || !out) {
        TurboJpegHandles::discardCompressor();
        return std::nullopt;
    }
    // Copied because a vector cannot adopt memory that must go back through tjFree.
    return std::vector<uint8_t>(out, out + outSize);
}

} // namespace

int JpegEncoder::turboJpegQuality(double quality) {
    // NaN fails the comparison and becomes 0. A quality of 0.004 gives 0.4, rounds to 0 and is
    // raised to 1.
    const double q = quality >= 0.0 ? std::min(quality, 1.0) : 0.0;
    return std::max(1, int(std::lround(q * 100.0)));
}

std::optional<std::vector<uint8_t>> JpegEncoder::encode(const PixelBuffer& pixels, double quality,
                                                        int orientation) {
    const int tjQuality = turboJpegQuality(quality);
    // Upright pixels are compressed in place, without the copy orientedUpright would make.
    if (orientation < 2 || orientation > 8) return compress(pixels, tjQuality);
    auto upright = orientedUpright(pixels, orientation);
    if (!upright) return std::nullopt;
    return compress(*upright, tjQuality);
}

} // namespace imageio
