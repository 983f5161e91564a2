#include <ImageIO/ImageDecoder.h>

#include "HeifDecoder.h"
#include "JpegDecoder.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace imageio {
namespace {

// libjpeg's scaled output side for eighths/8 of `side`, rounded up as it does.
int scaledSide(int side, int eighths) {
    return int((int64_t(side) * eighths + 7) / 8);
}

// The smallest eighths (1..8) whose output covers `requested` on both sides.
int jpegEighths(PixelSize full, PixelSize requested) {
    if (!requested.isPositive()) return 8;
    for (int eighths = 1; eighths < 8; ++eighths)
        if (scaledSide(full.width, eighths) >= requested.width &&
            scaledSide(full.height, eighths) >= requested.height)
            return eighths;
    return 8;
}

struct SpngDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngDeleter>;

// RGBA8 as libspng writes it, in place, to premultiplied native-endian 0xAARRGGBB.
void premultiplyRgbaToArgb(uint8_t* p, size_t count) {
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

// A decoder over `bytes`, through IHDR, set up for row-by-row RGBA8 output. Ancillary chunks
// (text, ICC profiles) are kept in memory and some are compressed: they are capped. Image data
// is streamed and not subject to these limits.
int openPng(SpngContext& ctx, std::span<const uint8_t> bytes, spng_ihdr& ihdr) {
    constexpr size_t kAncillaryChunkLimit = 8 * 1024 * 1024;
    constexpr size_t kAncillaryCacheLimit = 16 * 1024 * 1024;
    ctx.reset(spng_ctx_new(0));
    if (!ctx) return SPNG_EMEM;
    if (int ret = spng_set_chunk_limits(ctx.get(), kAncillaryChunkLimit, kAncillaryCacheLimit))
        return ret;
    if (int ret = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) return ret;
    if (int ret = spng_get_ihdr(ctx.get(), &ihdr)) return ret;
    return spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGBA8,
                             SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
}

// Every row of an interlaced image, then the region copied out: its passes each cover the
// whole picture.
bool decodeInterlaced(spng_ctx* ctx, PixelSize full, PixelRect region, PixelBuffer& out) {
    std::optional<PixelBuffer> whole = PixelBuffer::allocate(full);
    if (!whole) return false;
    for (;;) {
        spng_row_info info{};
        if (spng_get_row_info(ctx, &info) != 0) return false;
        const int ret =
            spng_decode_row(ctx, whole->row(int(info.row_num)), size_t(whole->stride()));
        if (ret == SPNG_EOI) break;
        if (ret != 0) return false;
    }
    for (int y = 0; y < region.height; ++y)
        std::memcpy(out.row(y), whole->row(region.y + y) + size_t(region.x) * 4,
                    size_t(region.width) * 4);
    return true;
}

std::optional<PixelBuffer> decodePng(std::span<const uint8_t> bytes, const ImageHeader& header,
                                     PixelRect region) {
    SpngContext ctx;
    spng_ihdr ihdr{};
    if (openPng(ctx, bytes, ihdr) != 0) return std::nullopt;
    if (ihdr.width != uint32_t(header.width) || ihdr.height != uint32_t(header.height))
        return std::nullopt;
    std::optional<PixelBuffer> pixels = PixelBuffer::allocate(region.size());
    if (!pixels) return std::nullopt;
    if (ihdr.interlace_method != SPNG_INTERLACE_NONE) {
        if (!decodeInterlaced(ctx.get(), header.size(), region, *pixels)) return std::nullopt;
    } else {
        const bool fullWidth = region.width == header.width;
        std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[size_t(header.width) * 4]);
        if (!scratch) return std::nullopt;
        // Rows above the region are inflated and dropped; rows below it are never read.
        for (int y = 0; y < region.y + region.height; ++y) {
            const bool kept = y >= region.y;
            uint8_t* line = kept && fullWidth ? pixels->row(y - region.y) : scratch.get();
            const int ret = spng_decode_row(ctx.get(), line, size_t(header.width) * 4);
            if (ret != 0 && !(ret == SPNG_EOI && y == header.height - 1)) return std::nullopt;
            if (kept && !fullWidth)
                std::memcpy(pixels->row(y - region.y), line + size_t(region.x) * 4,
                            size_t(region.width) * 4);
        }
    }
    premultiplyRgbaToArgb(pixels->data(), size_t(region.width) * size_t(region.height));
    return pixels;
}

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Whether each critical chunk (IHDR, PLTE, IDAT, IEND: an upper-case first letter) lying whole
// inside `bytes` carries the CRC of its type and data. libspng checks an image data chunk's CRC
// only when it reads past the chunk, which a file whose image data ends inside its last chunk
// never makes it do. A chunk cut off by the end of a prefix is judged on more of the file.
bool criticalChunkChecksumsHold(std::span<const uint8_t> bytes) {
    constexpr size_t kSignature = 8, kFraming = 12; // length, type, CRC
    size_t at = kSignature;
    while (bytes.size() >= kFraming && at <= bytes.size() - kFraming) {
        const uint32_t length = bigEndian32(bytes.data() + at);
        if (length > bytes.size() - at - kFraming) break;
        const uint8_t* type = bytes.data() + at + 4;
        if (type[0] >= 'A' && type[0] <= 'Z') {
            const uLong crc = ::crc32(::crc32(0, nullptr, 0), type, uInt(length) + 4);
            if (crc != bigEndian32(type + 4 + length)) return false;
        }
        at += kFraming + length;
    }
    return true;
}

ImageDecoder::Check checkPng(std::span<const uint8_t> bytes, const ImageHeader& header,
                             bool complete) {
    using Check = ImageDecoder::Check;
    if (!criticalChunkChecksumsHold(bytes)) return Check::Undecodable;
    SpngContext ctx;
    spng_ihdr ihdr{};
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[size_t(header.width) * 4]);
    if (!row) return Check::Undecodable;
    int ret = openPng(ctx, bytes, ihdr);
    if (ret == 0) ret = spng_decode_row(ctx.get(), row.get(), size_t(header.width) * 4);
    if (ret == 0 || ret == SPNG_EOI) return Check::Decodable;
    // libspng names a chunk cut off by the end of a prefix in several ways (end of file, a CRC or
    // length that is not there yet): any failure of a prefix is decided on more of the file.
    return complete ? Check::Undecodable : Check::NeedsMoreBytes;
}

} // namespace

PixelSize ImageDecoder::decodedSize(const ImageHeader& header, PixelSize requested) {
    if (header.format != ImageFormat::Jpeg) return header.size();
    const int eighths = jpegEighths(header.size(), requested);
    return {scaledSide(header.width, eighths), scaledSide(header.height, eighths)};
}

PixelRect ImageDecoder::decodedRegion(const ImageHeader& header, PixelSize requested,
                                      PixelRect region) {
    const PixelSize decoded = decodedSize(header, requested);
    const PixelRect whole = PixelRect::of(decoded);
    if (region.isEmpty() || !header.size().isPositive()) return whole;
    const double sx = double(decoded.width) / header.width;
    const double sy = double(decoded.height) / header.height;
    const auto lo = [](double v) { return int(std::floor(v + 1e-9)); };
    const auto hi = [](double v) { return int(std::ceil(v - 1e-9)); };
    const int x0 = lo(region.x * sx), y0 = lo(region.y * sy);
    const int x1 = hi((int64_t(region.x) + region.width) * sx);
    const int y1 = hi((int64_t(region.y) + region.height) * sy);
    const PixelRect scaled = whole.intersection({x0, y0, x1 - x0, y1 - y0});
    return scaled.isEmpty() ? whole : scaled;
}

std::optional<PixelBuffer> ImageDecoder::decode(std::span<const uint8_t> bytes,
                                                const ImageHeader& header, PixelSize requested,
                                                PixelRect region) {
    if (!header.size().isWithinBudget()) return std::nullopt;
    const PixelRect decoded = decodedRegion(header, requested, region);
    switch (header.format) {
    case ImageFormat::Jpeg:
        return JpegDecoder::decode(bytes, header, jpegEighths(header.size(), requested), decoded);
    case ImageFormat::Png:
        return decodePng(bytes, header, decoded);
    case ImageFormat::Heic: {
        std::optional<PixelBuffer> pixels = HeifDecoder::decodeRgba(bytes, header, decoded);
        if (pixels)
            premultiplyRgbaToArgb(pixels->data(), size_t(pixels->width()) * pixels->height());
        return pixels;
    }
    }
    return std::nullopt;
}

ImageDecoder::Check ImageDecoder::check(std::span<const uint8_t> bytes, const ImageHeader& header,
                                        bool complete, std::optional<FileEnd> end) {
    if (!header.size().isWithinBudget()) return Check::Undecodable;
    switch (header.format) {
    case ImageFormat::Jpeg:
        return JpegDecoder::check(bytes, complete, end);
    case ImageFormat::Png:
        return checkPng(bytes, header, complete);
    case ImageFormat::Heic:
        // The header was read through libheif from the same bytes: its container is sound.
        return Check::Decodable;
    }
    return Check::Undecodable;
}

} // namespace imageio
