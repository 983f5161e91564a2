/*
 * Writes a PNG row by row through libspng. A first pass over the pixels decides between RGB and
 * RGBA, because the header goes out before any row. Each row is then converted into one reused row
 * buffer and handed to libspng, which passes finished bytes to the caller's sink. encode is the
 * same path with a sink that appends to a vector.
 */
#include <ImageIO/PngEncoder.h>

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace imageio {
namespace {

struct ContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// ANDs the words of a row together, so the top byte stays 0xFF only if every alpha in it is 0xFF;
// a single 0xFE clears a bit. Testing once per row keeps the inner loop free of branches, and the
// scan ends at the first row that is not opaque.
bool isOpaque(const PixelBuffer& pixels) {
    for (int y = 0; y < pixels.height(); ++y) {
        const uint8_t* row = pixels.row(y);
        uint32_t all = 0xFFFFFFFFu;
        for (int x = 0; x < pixels.width(); ++x) {
            uint32_t argb;
            std::memcpy(&argb, row + size_t(x) * 4, 4);
            all &= argb;
        }
        if ((all >> 24) != 0xFF) return false;
    }
    return true;
}

// Premultiplied colour back to straight colour, as Cairo's PNG writer does it.
uint8_t unpremultiply(uint32_t channel, uint32_t alpha) {
    // Avoids dividing by zero. Otherwise alpha / 2 rounds to nearest: channel 64 at alpha 128
    // gives (16320 + 64) / 128 = 128. The cap at 255 catches a channel larger than its alpha.
    if (alpha == 0) return 0;
    return uint8_t(std::min<uint32_t>(255, (channel * 255 + alpha / 2) / alpha));
}

// Drops alpha, so it is only for images that isOpaque accepted. Shifting the word, not indexing
// bytes, gives R, G, B on either byte order.
void toRgb(const uint8_t* in, uint8_t* out, int width) {
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        uint32_t argb;
        std::memcpy(&argb, in, 4);
        out[0] = uint8_t(argb >> 16);
        out[1] = uint8_t(argb >> 8);
        out[2] = uint8_t(argb);
    }
}

void toRgba(const uint8_t* in, uint8_t* out, int width) {
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
        uint32_t argb;
        std::memcpy(&argb, in, 4);
        const uint32_t alpha = argb >> 24;
        // A shortcut past three divisions; at alpha 255 unpremultiply would return the channel
        // unchanged.
        if (alpha == 0xFF) {
            out[0] = uint8_t(argb >> 16);
            out[1] = uint8_t(argb >> 8);
            out[2] = uint8_t(argb);
        } else {
            out[0] = unpremultiply((argb >> 16) & 0xFF, alpha);
            out[1] = unpremultiply((argb >> 8) & 0xFF, alpha);
            out[2] = unpremultiply(argb & 0xFF, alpha);
        }
        out[3] = uint8_t(alpha);
    }
}

// A sink that returns false becomes an I/O error, which makes libspng stop and the encode call in
// progress fail.
int toSink(spng_ctx*, void* user, void* bytes, size_t length) {
    const auto& sink = *static_cast<const std::function<bool(std::span<const uint8_t>)>*>(user);
    return sink({static_cast<const uint8_t*>(bytes), length}) ? 0 : SPNG_IO_ERROR;
}

} // namespace

bool PngEncoder::encodeTo(const PixelBuffer& pixels,
                          const std::function<bool(std::span<const uint8_t>)>& sink, int level,
                          Filter filter) {
    if (!pixels.size().isPositive() || !pixels.data()) return false;
    const bool opaque = isOpaque(pixels);
    const size_t channels = opaque ? 3 : 4;
    std::unique_ptr<spng_ctx, ContextDeleter> context(spng_ctx_new(SPNG_CTX_ENCODER));
    // libspng takes a plain void pointer, hence the const_cast; toSink casts it back to const.
    if (!context ||
        spng_set_png_stream(context.get(), toSink,
                            const_cast<std::function<bool(std::span<const uint8_t>)>*>(&sink)) !=
            0 ||
        spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, std::clamp(level, 0, 9)) != 0)
        return false;
    // At the fast levels one cheap filter does nearly as well as trying all five on each row.
    const int choice = filter == Filter::None ? SPNG_FILTER_CHOICE_NONE
                       : level <= kFastLevel  ? SPNG_FILTER_CHOICE_SUB
                                              : -1;
    // At -1 the option is left alone and libspng keeps its default filter choice.
    if (choice >= 0 && spng_set_option(context.get(), SPNG_FILTER_CHOICE, choice) != 0)
        return false;
    spng_ihdr header{};
    header.width = uint32_t(pixels.width());
    header.height = uint32_t(pixels.height());
    header.bit_depth = 8;
    header.color_type = opaque ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    // Progressive mode takes no pixels here, only in the row calls below. Finalize makes libspng
    // write the end of the file after the last row.
    if (spng_set_ihdr(context.get(), &header) != 0 ||
        spng_encode_image(context.get(), nullptr, 0, SPNG_FMT_PNG,
                          SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) != 0)
        return false;
    std::vector<uint8_t> row(size_t(pixels.width()) * channels);
    for (int y = 0; y < pixels.height(); ++y) {
        if (opaque)
            toRgb(pixels.row(y), row.data(), pixels.width());
        else
            toRgba(pixels.row(y), row.data(), pixels.width());
        const int ret = spng_encode_row(context.get(), row.data(), row.size());
        // libspng reports the last row with SPNG_EOI, not 0, so that code is success there and
        // failure on any earlier row.
        if (ret != 0 && !(ret == SPNG_EOI && y == pixels.height() - 1)) return false;
    }
    return true;
}

std::optional<std::vector<uint8_t>> PngEncoder::encode(const PixelBuffer& pixels, int level,
                                                       Filter filter) {
    std::vector<uint8_t> png;
    const bool ok = encodeTo(
        pixels,
        [&](std::span<const uint8_t> bytes) {
            png.insert(png.end(), bytes.begin(), bytes.end());
            return true;
        },
        level, filter);
    // Bytes gathered before a failure are dropped, so a partial PNG is never returned.
    if (!ok) return std::nullopt;
    return png;
}

} // namespace imageio
