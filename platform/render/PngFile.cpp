#include <render/PngFile.h>

#include <render/detail/CairoHandles.h>

namespace render {

namespace {

void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

} // namespace

std::optional<imageio::PixelBuffer> PngFile::read(const std::string& hostPath, std::string* error) {
    detail::SurfaceHandle png(cairo_image_surface_create_from_png(hostPath.c_str()));
    if (const cairo_status_t status = cairo_surface_status(png.get());
        status != CAIRO_STATUS_SUCCESS) {
        setError(error, "cannot read " + hostPath + ": " + cairo_status_to_string(status));
        return std::nullopt;
    }
    const imageio::PixelSize size{cairo_image_surface_get_width(png.get()),
                                  cairo_image_surface_get_height(png.get())};
    if (!size.isWithinBudget()) {
        setError(error, "cannot read " + hostPath + ": the image is too large");
        return std::nullopt;
    }
    std::optional<imageio::PixelBuffer> pixels = imageio::PixelBuffer::allocate(size);
    if (!pixels) {
        setError(error, "cannot read " + hostPath + ": out of memory");
        return std::nullopt;
    }
    // Cairo hands opaque PNGs back as RGB24 and grey ones as A8; painting converts any of them.
    pixels->fill(0);
    detail::SurfaceHandle target = detail::surfaceOver(*pixels);
    detail::ContextHandle cr(cairo_create(target.get()));
    cairo_set_source_surface(cr.get(), png.get(), 0, 0);
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr.get());
    cr.reset();
    cairo_surface_finish(target.get());
    return pixels;
}

bool PngFile::write(const imageio::PixelBuffer& pixels, const std::string& hostPath,
                    std::string* error) {
    if (!pixels.size().isPositive()) {
        setError(error, "cannot write " + hostPath + ": the image is empty");
        return false;
    }
    // Cairo's image surfaces take mutable data; writing a PNG only reads it.
    detail::SurfaceHandle surface(cairo_image_surface_create_for_data(
        const_cast<uint8_t*>(pixels.data()), CAIRO_FORMAT_ARGB32, pixels.width(), pixels.height(),
        pixels.stride()));
    cairo_status_t status = cairo_surface_status(surface.get());
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_write_to_png(surface.get(), hostPath.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        setError(error, "cannot write " + hostPath + ": " + cairo_status_to_string(status));
        return false;
    }
    return true;
}

} // namespace render
