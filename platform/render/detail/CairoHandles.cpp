#include <render/detail/CairoHandles.h>

namespace render::detail {

namespace {

const cairo_user_data_key_t kPixelsKey{};

void releasePixels(void* holder) {
    delete static_cast<std::shared_ptr<const imageio::PixelBuffer>*>(holder);
}

} // namespace

SurfaceHandle surfaceOver(imageio::PixelBuffer& pixels) {
    return SurfaceHandle(cairo_image_surface_create_for_data(
        pixels.data(), CAIRO_FORMAT_ARGB32, pixels.width(), pixels.height(), pixels.stride()));
}

SurfaceHandle surfaceSharing(std::shared_ptr<const imageio::PixelBuffer> pixels) {
    if (!pixels) return nullptr;
    // Cairo's image surfaces take mutable data; a surface that is only ever a source is never
    // written through, so the shared buffer stays as the cache handed it out.
    auto* data = const_cast<uint8_t*>(pixels->data());
    SurfaceHandle surface(cairo_image_surface_create_for_data(
        data, CAIRO_FORMAT_ARGB32, pixels->width(), pixels->height(), pixels->stride()));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return surface;
    auto holder = std::make_unique<std::shared_ptr<const imageio::PixelBuffer>>(std::move(pixels));
    if (cairo_surface_set_user_data(surface.get(), &kPixelsKey, holder.get(), releasePixels) ==
        CAIRO_STATUS_SUCCESS)
        holder.release();
    else
        return nullptr;
    return surface;
}

} // namespace render::detail
