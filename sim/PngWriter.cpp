/*
 * Converts premultiplied ARGB pixels to plain RGB or RGBA bytes and has libspng compress them in
 * memory. A first pass over the pixels decides whether alpha is needed, a second fills one tightly
 * packed array, and the header is then set to match that layout. Each failure returns nullopt,
 * with the owners below freeing what libspng allocated.
 */
#include "PngWriter.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <spng.h>

namespace lumsim {

namespace {

struct ContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
struct BufferDeleter {
    void operator()(void* buffer) const { std::free(buffer); }
};

// Divides the alpha back out, rounding to nearest: channel 64 at alpha 128 gives (64 * 255 + 64) /
// 128 = 128. At alpha 255 the channel comes back unchanged. The cap at 255 handles a channel
// larger than its alpha, which would not fit a byte.
uint8_t unpremultiply(uint32_t channel, uint32_t alpha) {
    if (alpha == 0) return 0;
    return uint8_t(std::min<uint32_t>(255, (channel * 255 + alpha / 2) / alpha));
}

} // namespace

std::optional<std::vector<uint8_t>> PngWriter::encode(const imageio::PixelBuffer& pixels) {
    if (!pixels.size().isPositive() || !pixels.data()) return std::nullopt;
    bool opaque = true;
    // Both loops stop at the first pixel that is not opaque.
    for (int y = 0; y < pixels.height() && opaque; ++y)
        for (int x = 0; x < pixels.width() && opaque; ++x)
            opaque = (pixels.pixel(x, y) >> 24) == 0xFF;

    const size_t channels = opaque ? 3 : 4;
    std::vector<uint8_t> rows(size_t(pixels.width()) * size_t(pixels.height()) * channels);
    uint8_t* out = rows.data();
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            uint32_t argb = pixels.pixel(x, y);
            uint32_t alpha = argb >> 24;
            *out++ = unpremultiply((argb >> 16) & 0xFF, alpha);
            *out++ = unpremultiply((argb >> 8) & 0xFF, alpha);
            *out++ = unpremultiply(argb & 0xFF, alpha);
            if (!opaque) *out++ = uint8_t(alpha);
        }
    }

    std::unique_ptr<spng_ctx, ContextDeleter> context(spng_ctx_new(SPNG_CTX_ENCODER));
    // Must be set before encoding, so that libspng collects the output in a buffer of its own.
    if (!context || spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1) != 0)
        return std::nullopt;
    spng_ihdr header{};
    header.width = uint32_t(pixels.width());
    header.height = uint32_t(pixels.height());
    header.bit_depth = 8;
    header.color_type = opaque ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    // SPNG_FMT_PNG means the rows are already in the header's format, so their size must be
    // exactly width x height x channels.
    if (spng_set_ihdr(context.get(), &header) != 0 ||
        spng_encode_image(context.get(), rows.data(), rows.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE) != 0)
        return std::nullopt;
    size_t length = 0;
    int error = 0;
    // The buffer now belongs to the caller and comes from malloc, hence std::free. A vector cannot
    // adopt it, so the bytes are copied out.
    std::unique_ptr<void, BufferDeleter> png(spng_get_png_buffer(context.get(), &length, &error));
    if (!png || error != 0) return std::nullopt;
    const auto* bytes = static_cast<const uint8_t*>(png.get());
    return std::vector<uint8_t>(bytes, bytes + length);
}

} // namespace lumsim
