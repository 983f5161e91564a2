/*
 * Encodes a pixel buffer as a HEIC file in memory through libheif's HEVC encoder. The pixels are
 * first repacked into an RGB image owned by libheif, that image is compressed into the context,
 * and the context is then written out through appendTo into the returned vector. Each libheif
 * object is handed to a unique_ptr as soon as it exists, so a failure at any step releases what
 * was made and gives nullopt.
 */
#include <ImageIO/HeifEncoder.h>

#include <libheif/heif.h>

#include <memory>

namespace imageio {

namespace {

struct ContextDeleter {
    void operator()(heif_context* ctx) const { heif_context_free(ctx); }
};
struct EncoderDeleter {
    void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct ImageDeleter {
    void operator()(heif_image* image) const { heif_image_release(image); }
};

// `userdata` is the vector encode passes to heif_context_write. Appending keeps the output whole
// if the data comes in more than one call.
heif_error appendTo(heif_context*, const void* data, size_t size, void* userdata) {
    auto* out = static_cast<std::vector<uint8_t>*>(userdata);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

} // namespace

std::optional<std::vector<uint8_t>> HeifEncoder::encode(const PixelBuffer& pixels, int quality) {
    if (pixels.width() <= 0 || pixels.height() <= 0) return std::nullopt;
    std::unique_ptr<heif_context, ContextDeleter> ctx(heif_context_alloc());
    if (!ctx) return std::nullopt;
    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &rawEncoder).code !=
        heif_error_Ok) {
        return std::nullopt;
    }
    std::unique_ptr<heif_encoder, EncoderDeleter> encoder(rawEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), quality);
    // Install time matters more than file size here; the x265 encoder knows the parameter.
    heif_encoder_set_parameter(encoder.get(), "preset", "ultrafast");

    heif_image* rawImage = nullptr;
    if (heif_image_create(pixels.width(), pixels.height(), heif_colorspace_RGB,
                          heif_chroma_interleaved_RGB, &rawImage)
            .code != heif_error_Ok) {
        return std::nullopt;
    }
    std::unique_ptr<heif_image, ImageDeleter> image(rawImage);
    // 8 bits per channel, three channels interleaved in one plane.
    if (heif_image_add_plane(image.get(), heif_channel_interleaved, pixels.width(), pixels.height(),
                             8)
            .code != heif_error_Ok) {
        return std::nullopt;
    }
    // Rows may be padded, so each one is located by the stride and not by width * 3.
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    if (!plane) return std::nullopt;
    // Native-endian 0xAARRGGBB, opaque, to RGB bytes.
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(pixels.row(y));
        uint8_t* out = plane + size_t(y) * size_t(stride);
        for (int x = 0; x < pixels.width(); ++x) {
            // Shifting the whole integer works the same on either byte order. 0xFF3366CC gives the
            // bytes 33, 66, CC, and the alpha is dropped.
            out[3 * x] = uint8_t(in[x] >> 16);
            out[3 * x + 1] = uint8_t(in[x] >> 8);
            out[3 * x + 2] = uint8_t(in[x]);
        }
    }
    // The compressed image is stored in the context, so this has to come before the write.
    if (heif_context_encode_image(ctx.get(), image.get(), encoder.get(), nullptr, nullptr).code !=
        heif_error_Ok) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    // The 1 is the version of libheif's writer interface, followed by the callback.
    heif_writer writer{1, &appendTo};
    if (heif_context_write(ctx.get(), &writer, &bytes).code != heif_error_Ok) return std::nullopt;
    return bytes;
}

} // namespace imageio
