/*
 * Recognises HEIF data by its brands, reads the primary image's size and decodes a region of it to
 * RGBA through libheif. Reading the header and decoding both open the file anew through
 * primaryImage, so nothing is kept between the calls and the decoder checks that the size still
 * agrees with the header it is given. libheif's objects are held in unique_ptrs, so every early
 * return releases them.
 */
#include "HeifDecoder.h"

#include <ImageIO/BigEndian.h>

#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace imageio {
namespace {

struct ContextDeleter {
    void operator()(heif_context* ctx) const { heif_context_free(ctx); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;
using Image = std::unique_ptr<heif_image, ImageDeleter>;

// The primary image of `bytes`, which must outlive the handle (libheif reads them in place).
Handle primaryImage(std::span<const uint8_t> bytes, Context& ctx) {
    // The context belongs to the caller. Callers declare it before the handle, so the handle is
    // released first when they return.
    ctx.reset(heif_context_alloc());
    if (!ctx) return nullptr;
    if (heif_context_read_from_memory_without_copy(ctx.get(), bytes.data(), bytes.size(), nullptr)
            .code != heif_error_Ok) {
        return nullptr;
    }
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(ctx.get(), &handle).code != heif_error_Ok) {
        return nullptr;
    }
    return Handle(handle);
}

} // namespace

bool HeifDecoder::looksLikeHeif(std::span<const uint8_t> bytes) {
    static constexpr std::array<std::array<char, 4>, 5> kBrands = {{{'h', 'e', 'i', 'c'},
                                                                    {'h', 'e', 'i', 'x'},
                                                                    {'h', 'e', 'i', 'm'},
                                                                    {'h', 'e', 'i', 's'},
                                                                    {'m', 'i', 'f', '1'}}};
    // 16 bytes cover the box size, the type, the major brand and the minor version, four bytes
    // each.
    if (bytes.size() < 16 || std::memcmp(bytes.data() + 4, "ftyp", 4) != 0) return false;
    const size_t boxSize = BigEndian::read32(bytes, 0);
    // Stops at the end of the box, so bytes of the next box are not taken for brands, and at the
    // end of the data when the box claims more. In a 24-byte box the loop looks at 8, 16 and 20.
    const size_t end = std::min(bytes.size(), boxSize);
    // The major brand at 8, then the compatible brands from 16 (the minor version in between).
    for (size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
        for (const auto& brand : kBrands) {
            if (std::memcmp(bytes.data() + at, brand.data(), 4) == 0) return true;
        }
    }
    return false;
}

std::optional<ImageHeader> HeifDecoder::readHeader(std::span<const uint8_t> bytes) {
    // The brand check needs no allocation, so data of other formats is turned away before libheif
    // is called.
    if (!looksLikeHeif(bytes)) return std::nullopt;
    Context ctx;
    Handle handle = primaryImage(bytes, ctx);
    if (!handle) return std::nullopt;
    ImageHeader header;
    header.format = ImageFormat::Heic;
    header.width = heif_image_handle_get_width(handle.get());
    header.height = heif_image_handle_get_height(handle.get());
    if (header.width <= 0 || header.height <= 0) return std::nullopt;
    return header;
}

std::optional<PixelBuffer> HeifDecoder::decodeRgba(std::span<const uint8_t> bytes,
                                                   const ImageHeader& header, PixelRect region) {
    Context ctx;
    Handle handle = primaryImage(bytes, ctx);
    // `region` was worked out from the header's size, so an image of another size is refused
    // rather than cropped in the wrong place.
    if (!handle || heif_image_handle_get_width(handle.get()) != header.width ||
        heif_image_handle_get_height(handle.get()) != header.height) {
        return std::nullopt;
    }
    heif_image* decoded = nullptr;
    // Interleaved RGBA puts four bytes per pixel in a single plane, which the copy below relies
    // on.
    if (heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                          nullptr)
            .code != heif_error_Ok) {
        return std::nullopt;
    }
    Image image(decoded);
    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // The plane must cover the header's full size, because the copy reads at positions within it.
    // `region` itself has to lie inside that size.
    if (!plane || heif_image_get_width(image.get(), heif_channel_interleaved) < header.width ||
        heif_image_get_height(image.get(), heif_channel_interleaved) < header.height) {
        return std::nullopt;
    }
    // Only the region is allocated here, though libheif has decoded the whole image.
    std::optional<PixelBuffer> pixels = PixelBuffer::allocate(region.size());
    if (!pixels) return std::nullopt;
    for (int y = 0; y < region.height; ++y) {
        // Rows of the plane are `stride` bytes apart, which may be more than width * 4. For region
        // {2, 1, 3, 2} the first row copies 12 bytes from stride + 8, the second 12 bytes from 2 *
        // stride + 8.
        std::memcpy(pixels->row(y),
                    plane + size_t(region.y + y) * size_t(stride) + size_t(region.x) * 4,
                    size_t(region.width) * 4);
    }
    return pixels;
}

} // namespace imageio
