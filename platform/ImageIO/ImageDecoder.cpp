#include <ImageIO/ImageDecoder.h>

#include "TurboJpegHandles.h"

#include <spng.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace imageio {
namespace {

// TurboJPEG's downscaling factors, smallest first.
const std::vector<tjscalingfactor>& downscalingFactors() {
    static const std::vector<tjscalingfactor> factors = [] {
        int count = 0;
        const tjscalingfactor* all = tjGetScalingFactors(&count);
        std::vector<tjscalingfactor> result;
        for (int i = 0; all && i < count; ++i) {
            if (all[i].num > 0 && all[i].num <= all[i].denom) result.push_back(all[i]);
        }
        std::sort(result.begin(), result.end(), [](tjscalingfactor a, tjscalingfactor b) {
            return a.num * b.denom < b.num * a.denom;
        });
        return result;
    }();
    return factors;
}

PixelSize jpegDecodedSize(PixelSize full, PixelSize requested) {
    if (!requested.isPositive()) return full;
    for (const tjscalingfactor& f : downscalingFactors()) {
        const PixelSize scaled{TJSCALED(full.width, f), TJSCALED(full.height, f)};
        if (scaled.width >= requested.width && scaled.height >= requested.height) return scaled;
    }
    return full;
}

std::optional<PixelBuffer> decodeJpegWith(tjhandle handle, std::span<const uint8_t> bytes,
                                          const ImageHeader& header, PixelSize requested) {
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, bytes.data(), bytes.size(), &width, &height, &subsampling,
                            &colorspace) != 0) {
        return std::nullopt;
    }
    // Our own header check came first and held the budget; TurboJPEG must agree with it.
    if (width != header.width || height != header.height) return std::nullopt;
    const PixelSize size = jpegDecodedSize(header.size(), requested);
    auto pixels = PixelBuffer::allocate(size);
    if (!pixels) return std::nullopt;
    // A warning means damaged data (typically a truncated file, grey below the cut): stop
    // there and give no image. Hostile progressive files could otherwise ask for endless scans.
    constexpr int kFlags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    if (tjDecompress2(handle, bytes.data(), bytes.size(), pixels->data(), size.width,
                      pixels->stride(), size.height, kTurboJpegArgb, kFlags) != 0) {
        return std::nullopt;
    }
    return pixels;
}

std::optional<PixelBuffer> decodeJpeg(std::span<const uint8_t> bytes, const ImageHeader& header,
                                      PixelSize requested) {
    tjhandle handle = TurboJpegHandles::decompressor();
    if (!handle) return std::nullopt;
    auto pixels = decodeJpegWith(handle, bytes, header, requested);
    if (!pixels) TurboJpegHandles::discardDecompressor();
    return pixels;
}

struct SpngDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// RGBA8 as libspng writes it, in place, to premultiplied native-endian 0xAARRGGBB.
void premultiplyRgbaToArgb(PixelBuffer& pixels) {
    uint8_t* p = pixels.data();
    const size_t count = size_t(pixels.width()) * size_t(pixels.height());
    for (size_t i = 0; i < count; ++i, p += 4) {
        const uint32_t a = p[3];
        // Exact round(c * a / 255) without a division.
        const auto scale = [a](uint32_t c) {
            const uint32_t t = c * a + 128;
            return (t + (t >> 8)) >> 8;
        };
        const uint32_t argb = a << 24 | scale(p[0]) << 16 | scale(p[1]) << 8 | scale(p[2]);
        std::memcpy(p, &argb, 4);
    }
}

std::optional<PixelBuffer> decodePng(std::span<const uint8_t> bytes, const ImageHeader& header) {
    // Ancillary chunks (text, ICC profiles) are kept in memory and some are compressed: cap
    // them. Image data is streamed and not subject to these limits.
    constexpr size_t kAncillaryChunkLimit = 8 * 1024 * 1024;
    constexpr size_t kAncillaryCacheLimit = 16 * 1024 * 1024;
    std::unique_ptr<spng_ctx, SpngDeleter> ctx(spng_ctx_new(0));
    if (!ctx) return std::nullopt;
    spng_ihdr ihdr{};
    size_t decodedBytes = 0;
    if (spng_set_chunk_limits(ctx.get(), kAncillaryChunkLimit, kAncillaryCacheLimit) != 0 ||
        spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()) != 0 ||
        spng_get_ihdr(ctx.get(), &ihdr) != 0) {
        return std::nullopt;
    }
    if (ihdr.width != uint32_t(header.width) || ihdr.height != uint32_t(header.height)) {
        return std::nullopt;
    }
    auto pixels = PixelBuffer::allocate(header.size());
    if (!pixels || spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &decodedBytes) != 0 ||
        decodedBytes != pixels->byteCount()) {
        return std::nullopt;
    }
    if (spng_decode_image(ctx.get(), pixels->data(), decodedBytes, SPNG_FMT_RGBA8,
                          SPNG_DECODE_TRNS) != 0) {
        return std::nullopt;
    }
    premultiplyRgbaToArgb(*pixels);
    return pixels;
}

} // namespace

PixelSize ImageDecoder::decodedSize(const ImageHeader& header, PixelSize requested) {
    if (header.format == ImageFormat::Jpeg) return jpegDecodedSize(header.size(), requested);
    return header.size();
}

std::optional<PixelBuffer> ImageDecoder::decode(std::span<const uint8_t> bytes,
                                                const ImageHeader& header, PixelSize requested) {
    if (!header.size().isWithinBudget()) return std::nullopt;
    switch (header.format) {
    case ImageFormat::Jpeg:
        return decodeJpeg(bytes, header, requested);
    case ImageFormat::Png:
        return decodePng(bytes, header);
    }
    return std::nullopt;
}

} // namespace imageio
