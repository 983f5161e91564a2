/*
 * Turns a view tree into a pixel buffer: render() checks its arguments, sizes the output from the
 * root's bounds, and lets a ViewPainter draw through a Cairo context laid over the buffer.
 * Property values come through the PresentationValues object, bracketed by a RenderScope so that
 * they belong to one moment. The static helpers use a default Renderer, and writePNG() passes the
 * result on to PngFile.
 */
#include <render/Renderer.h>

#include <render/AnimatedValues.h>
#include <render/PngFile.h>
#include <render/PresentationValues.h>
#include <render/detail/CairoHandles.h>
#include <render/detail/LabelPainter.h>
#include <render/detail/ViewPainter.h>

#include <UIKit/UIScreen.h>
#include <UIKit/UIStatusBar.h>
#include <UIKit/UIView.h>
#include <UIKit/UIWindow.h>

#include <cmath>
#include <cstring>

namespace render {

namespace {

void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

} // namespace

Renderer::Renderer(const PresentationValues& values) : _values(values) {}

Renderer::Renderer() : _values(AnimatedValues::shared()) {}

namespace {
// Brackets a render for the values it reads, on every way out.
class RenderScope {
public:
    explicit RenderScope(const PresentationValues& values) : _values(values) {
        _values.renderWillBegin();
    }
    ~RenderScope() { _values.renderDidEnd(); }
    // A copy would call renderDidEnd() a second time for a single renderWillBegin().
    RenderScope(const RenderScope&) = delete;
    RenderScope& operator=(const RenderScope&) = delete;

private:
    const PresentationValues& _values;
};
} // namespace

std::optional<imageio::PixelBuffer> Renderer::render(UIView* root, double scale,
                                                     std::string* error) const {
    if (!root) {
        setError(error, "no view to render");
        return std::nullopt;
    }
    if (!std::isfinite(scale) || scale <= 0) {
        setError(error, "scale must be a positive number");
        return std::nullopt;
    }
    // Opened before the first value is read, so the bounds that size the image come from the same
    // sample as the drawing. Being outside the inner block, it also ends after the painter is
    // destroyed.
    RenderScope scope(_values);
    const CGRect bounds = _values.bounds(root);
    // The small subtraction absorbs floating-point noise: a product of 300.00000000000006 gives
    // 300 pixels instead of 301, while a real fraction such as 200.4 still rounds up to 201.
    const double width = std::ceil(bounds.size.width * scale - 1e-9);
    const double height = std::ceil(bounds.size.height * scale - 1e-9);
    // Written as negated comparisons so that a NaN size fails them too, and tested as doubles
    // before the conversion to int.
    if (!(width >= 1 && height >= 1) || !(width * height <= double(imageio::kMaxPixelCount))) {
        setError(error, "the view's size at this scale gives no image that can be made");
        return std::nullopt;
    }
    std::optional<imageio::PixelBuffer> pixels =
        imageio::PixelBuffer::allocate({int(width), int(height)});
    if (!pixels) {
        setError(error, "out of memory for the image");
        return std::nullopt;
    }
    {
        detail::SurfaceHandle surface = detail::surfaceOver(*pixels);
        detail::ContextHandle cr(cairo_create(surface.get()));
        // From here the context takes coordinates in points, whereas `output` stays in pixels.
        cairo_scale(cr.get(), scale, scale);
        detail::LabelPainter labels;
        detail::ViewPainter painter(cr.get(), _values, labels);
        const detail::DeviceRect output{0, 0, width, height};
        // The frame's images decode side by side first; painting then only copies them.
        painter.prefetch(root, output);
        // Where nothing is drawn the image is transparent; a screen that paints every pixel
        // opaquely (a full-screen wallpaper) is spared clearing it first.
        if (!painter.paintsEveryPixel(root, output))
            std::memset(pixels->data(), 0, pixels->byteCount());
        painter.paintRoot(root, output);
        // The class check has to guard the static_cast, which verifies nothing itself.
        if (root->isKindOfClass(UIWindow::objcClass())) {
            auto* window = static_cast<UIWindow*>(root);
            if (window->showsStatusBar()) {
                UIStatusBar* bar = window->statusBar();
                // Laid out just before it is painted, and painted after the root so that it lies
                // on top.
                bar->layoutIfNeeded();
                painter.paintOverlay(root, bar, output);
            }
        }
        // Read before the context is released. A Cairo context keeps its first error, so one check
        // covers all the drawing above.
        const cairo_status_t status = cairo_status(cr.get());
        cr.reset();
        cairo_surface_finish(surface.get());
        if (status != CAIRO_STATUS_SUCCESS) {
            setError(error, std::string("drawing failed: ") + cairo_status_to_string(status));
            return std::nullopt;
        }
    }
    return pixels;
}

std::optional<imageio::PixelBuffer> Renderer::renderView(UIView* root, double scale,
                                                         std::string* error) {
    return Renderer().render(root, scale, error);
}

bool Renderer::writePNG(UIView* root, const std::string& hostPath, double scale,
                        std::string* error) {
    std::optional<imageio::PixelBuffer> pixels = renderView(root, scale, error);
    // A failed render stops here, leaving a file already at `hostPath` untouched.
    return pixels && PngFile::write(*pixels, hostPath, error);
}

} // namespace render
