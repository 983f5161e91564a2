#include <render/detail/ImagePainter.h>

#include <render/ScaledImageCache.h>
#include <render/detail/CairoHandles.h>
#include <render/detail/DeviceGeometry.h>
#include <render/detail/ImagePlacement.h>

#include <UIKit/Symbols/SymbolArtwork.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIImageView.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace render::detail {

namespace {

using imageio::PixelBuffer;
using imageio::PixelSize;

// Pixels larger than this on a side are never asked for, whatever the transform says.
constexpr double kMaxSide = 16384;

int pixelsFor(double extent) {
    return int(std::clamp(std::ceil(extent - 1e-6), 1.0, kMaxSide));
}

// Paints `pixels` (upright, already exactly `pixels->size()`) with its top-left at device pixel
// (x, y): in `tint` as a mask when given, else as they are.
void blit(cairo_t* cr, std::shared_ptr<const PixelBuffer> pixels, double x, double y,
          const std::optional<CGColor>& tint) {
    const int w = pixels->width(), h = pixels->height();
    SurfaceHandle surface = surfaceSharing(std::move(pixels));
    if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, x, y, w, h);
    if (tint) {
        cairo_clip(cr);
        cairo_set_source_rgba(cr, tint->red, tint->green, tint->blue, tint->alpha);
        cairo_mask_surface(cr, surface.get(), x, y);
    } else {
        cairo_set_source_surface(cr, surface.get(), x, y);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// Paints `pixels` (stored axes, EXIF `orientation`) stretched over `dest` in user space, through
// whatever transform `cr` has.
void paintTransformed(cairo_t* cr, std::shared_ptr<const PixelBuffer> pixels, int orientation,
                      CGRect dest, double shrink, const std::optional<CGColor>& tint) {
    const PixelSize stored = pixels->size();
    const PixelSize upright = ImagePlacement::uprightSize(orientation, stored);
    SurfaceHandle surface = surfaceSharing(std::move(pixels));
    if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return;
    // Pattern space is the stored pixels; user space is the view's. dest -> upright -> stored.
    cairo_matrix_t toStored = ImagePlacement::uprightFromStored(orientation, stored);
    cairo_matrix_invert(&toStored);
    cairo_matrix_t toUpright;
    cairo_matrix_init_identity(&toUpright);
    cairo_matrix_scale(&toUpright, upright.width / dest.size.width,
                       upright.height / dest.size.height);
    cairo_matrix_translate(&toUpright, -dest.origin.x, -dest.origin.y);
    cairo_matrix_t matrix;
    cairo_matrix_multiply(&matrix, &toUpright, &toStored);
    PatternHandle pattern(cairo_pattern_create_for_surface(surface.get()));
    cairo_pattern_set_matrix(pattern.get(), &matrix);
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern.get(),
                             shrink < 0.5 ? CAIRO_FILTER_GOOD : CAIRO_FILTER_BILINEAR);
    cairo_save(cr);
    cairo_rectangle(cr, dest.origin.x, dest.origin.y, dest.size.width, dest.size.height);
    if (tint) {
        cairo_clip(cr);
        cairo_set_source_rgba(cr, tint->red, tint->green, tint->blue, tint->alpha);
        cairo_mask(cr, pattern.get());
    } else {
        cairo_set_source(cr, pattern.get());
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

void paintBitmap(cairo_t* cr, UIImage* image, CGRect dest, const std::optional<CGColor>& tint) {
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    const int orientation = image->exifOrientation();
    if (DeviceGeometry::isAxisAligned(ctm)) {
        // Whole device pixels: the copy below is then exact, with no resampling at draw time.
        const double x0 = std::round(ctm.xx * dest.origin.x + ctm.x0);
        const double y0 = std::round(ctm.yy * dest.origin.y + ctm.y0);
        const double x1 = std::round(ctm.xx * (dest.origin.x + dest.size.width) + ctm.x0);
        const double y1 = std::round(ctm.yy * (dest.origin.y + dest.size.height) + ctm.y0);
        if (!(x1 - x0 >= 1 && y1 - y0 >= 1) || x1 - x0 > kMaxSide || y1 - y0 > kMaxSide) return;
        const PixelSize size{int(x1 - x0), int(y1 - y0)};
        std::shared_ptr<const PixelBuffer> decoded = image->decodedPixels(size.width, size.height);
        if (!decoded) return;
        std::shared_ptr<const PixelBuffer> upright =
            ScaledImageCache::shared().findOrMake(decoded, orientation, size);
        if (!upright) return;
        blit(cr, std::move(upright), x0, y0, tint);
        return;
    }
    const double sx = std::hypot(ctm.xx, ctm.yx), sy = std::hypot(ctm.xy, ctm.yy);
    const int width = pixelsFor(dest.size.width * sx), height = pixelsFor(dest.size.height * sy);
    std::shared_ptr<const PixelBuffer> decoded = image->decodedPixels(width, height);
    if (!decoded) return;
    const PixelSize upright = ImagePlacement::uprightSize(orientation, decoded->size());
    const double shrink = std::min(double(width) / upright.width, double(height) / upright.height);
    paintTransformed(cr, std::move(decoded), orientation, dest, shrink, tint);
}

} // namespace

void ImagePainter::paint(cairo_t* cr, UIImageView* view, CGRect bounds, UITraitCollection* traits,
                         const DeviceRect& visible) {
    UIImage* image = view->image();
    if (!image) return;
    const CGRect dest =
        ImagePlacement::rectForContentMode(view->contentMode(), bounds, image->size());
    if (!(dest.size.width > 0 && dest.size.height > 0)) return;
    if (!DeviceGeometry::boxOf(cr, dest).intersects(visible)) return;

    std::optional<CGColor> tint;
    if (view->drawsImageAsTemplate()) {
        tint = view->tintColor()->resolvedComponents(traits);
        if (!(tint->alpha > 0)) return;
    }
    if (const uikit::SymbolArtwork* artwork = image->symbolArtwork()) {
        artwork->draw(cr, dest, tint.value_or(CGColor{0, 0, 0, 1}));
        return;
    }
    paintBitmap(cr, image, dest, tint);
}

} // namespace render::detail
