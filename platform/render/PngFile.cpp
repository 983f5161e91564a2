#include <render/PngFile.h>

#include <render/detail/CairoHandles.h>

#include <ImageIO/PngEncoder.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    std::optional<std::vector<uint8_t>> png = imageio::PngEncoder::encode(pixels);
    if (!png) {
        setError(error, "cannot write " + hostPath + ": PNG encoding failed");
        return false;
    }
    const auto fail = [&](int code) {
        setError(error, "cannot write " + hostPath + ": " + std::strerror(code));
        return false;
    };
    // Non-blocking, so that a FIFO in the path's place cannot hang the writer; refused below.
    const int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC,
                          0644);
    if (fd < 0) return fail(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        return fail(code);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        setError(error, "cannot write " + hostPath + ": not a regular file");
        return false;
    }
    size_t done = 0;
    while (done < png->size()) {
        const ssize_t n = ::write(fd, png->data() + done, png->size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            ::close(fd);
            return fail(code);
        }
        done += size_t(n);
    }
    if (::close(fd) != 0) return fail(errno);
    return true;
}

} // namespace render
