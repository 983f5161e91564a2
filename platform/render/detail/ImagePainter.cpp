#include <render/detail/ImagePainter.h>

#include <render/ScaledImageCache.h>
#include <render/detail/CairoHandles.h>
#include <render/detail/DeviceGeometry.h>
#include <render/detail/FramePixels.h>
#include <render/detail/ImagePlacement.h>

#include <ImageIO/ImageHeader.h>
#include <UIKit/Symbols/SymbolArtwork.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIImageView.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace render::detail {

namespace {

using imageio::PixelBuffer;
using imageio::PixelSize;
using Prepared = ImagePainter::Prepared;

// Pixels larger than this on a side are never asked for, whatever the transform says.
constexpr double kMaxSide = 16384;

int pixelsFor(double extent) {
    return int(std::clamp(std::ceil(extent - 1e-6), 1.0, kMaxSide));
}

// JPEG has no alpha: every decoded pixel is opaque.
bool decodesOpaque(UIImage* image) {
    return image->encodedFormat() == imageio::ImageFormat::Jpeg;
}

// Drawing only the part of an image that a clip leaves is worth a decode of its own when the
// clip hides at least this share of it (aspect fill shows 35 to 62 % of a photo).
constexpr double kCropWhenHidden = 0.1;

// The part `shown` (whole device pixels) of an image drawn over `full`, in drawn pixels from its
// top-left.
CGRect partOf(const DeviceRect& full, const DeviceRect& shown) {
    return {{shown.x0 - full.x0, shown.y0 - full.y0}, {shown.width(), shown.height()}};
}

// The pixels of an exact request: the decode (only of the part shown, when the request shows a
// part), upright at exactly its size. With `firstSight`, a copy not made before is not made:
// the decode is given and `firstSight` says how to resample it.
std::shared_ptr<const PixelBuffer> fetchExact(const ImagePainter::PixelRequest& request,
                                              std::optional<Prepared::Resampling>* firstSight) {
    const PixelSize drawn = request.drawn;
    const int orientation = request.image->exifOrientation();
    std::shared_ptr<const PixelBuffer> decoded;
    std::optional<ScaledImageCache::Crop> crop;
    PixelSize size = drawn;
    if (request.shown) {
        const CGRect inDrawn = *request.shown;
        UIImage::DecodedRegion part =
            request.image->decodedPixelsInRect(drawn.width, drawn.height, inDrawn);
        if (!part.pixels) return nullptr;
        const PixelSize upright = ImagePlacement::uprightSize(orientation, part.decodedSize);
        const double kx = double(upright.width) / drawn.width;
        const double ky = double(upright.height) / drawn.height;
        crop = ScaledImageCache::Crop{part.decodedSize,        part.region,
                                      inDrawn.origin.x * kx,   inDrawn.origin.y * ky,
                                      inDrawn.size.width * kx, inDrawn.size.height * ky};
        size = {int(inDrawn.size.width), int(inDrawn.size.height)};
        decoded = std::move(part.pixels);
    } else {
        decoded = request.image->decodedPixels(drawn.width, drawn.height);
        if (!decoded) return nullptr;
    }
    ScaledImageCache& cache = ScaledImageCache::shared();
    if (!firstSight) return cache.findOrMake(decoded, orientation, size, crop);
    if (auto pixels = cache.findOrMakeIfSeen(decoded, orientation, size, crop)) return pixels;
    if (!size.isWithinBudget()) return nullptr;
    *firstSight = Prepared::Resampling{orientation, size, crop};
    return decoded;
}

// A pattern of a Copy's pixels with their top-left at the copy's place on the device.
PatternHandle copyPattern(const Prepared& image) {
    const DeviceRect& r = image.devicePixels;
    if (image.resampling)
        return PatternHandle(ScaledImageCache::resampledPattern(
            image.pixels, image.resampling->orientation, image.resampling->size,
            image.resampling->crop, r.x0, r.y0));
    SurfaceHandle surface = surfaceSharing(image.pixels);
    if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    PatternHandle pattern(cairo_pattern_create_for_surface(surface.get()));
    cairo_matrix_t at;
    cairo_matrix_init_translate(&at, -r.x0, -r.y0);
    cairo_pattern_set_matrix(pattern.get(), &at);
    return pattern;
}

// Where and how the image's bitmap is drawn, and the request for its pixels; false when nothing
// would be drawn.
bool planBitmap(cairo_t* cr, UIImage* image, const std::optional<DeviceRect>& clip, Prepared& out) {
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    out.orientation = image->exifOrientation();
    const CGRect dest = out.dest;
    if (DeviceGeometry::isAxisAligned(ctm)) {
        // Whole device pixels: the copy is then exact, with no resampling at draw time.
        const double x0 = std::round(ctm.xx * dest.origin.x + ctm.x0);
        const double y0 = std::round(ctm.yy * dest.origin.y + ctm.y0);
        const double x1 = std::round(ctm.xx * (dest.origin.x + dest.size.width) + ctm.x0);
        const double y1 = std::round(ctm.yy * (dest.origin.y + dest.size.height) + ctm.y0);
        if (!(x1 - x0 >= 1 && y1 - y0 >= 1) || x1 - x0 > kMaxSide || y1 - y0 > kMaxSide)
            return false;
        const DeviceRect full{x0, y0, x1, y1};
        out.kind = Prepared::Kind::Copy;
        out.devicePixels = full;
        out.request = ImagePainter::PixelRequest{image, {int(x1 - x0), int(y1 - y0)}, {}, true};
        if (clip) {
            // Whole pixels of the clip, so that the part drawn still lands on the same grid.
            const DeviceRect shown = full.intersection(clip->roundedOut());
            if (shown.isEmpty()) return false;
            if (shown.width() * shown.height() <
                (1 - kCropWhenHidden) * full.width() * full.height()) {
                out.devicePixels = shown;
                out.request->shown = partOf(full, shown);
            }
        }
        return true;
    }
    const double sx = std::hypot(ctm.xx, ctm.yx), sy = std::hypot(ctm.xy, ctm.yy);
    const int width = pixelsFor(dest.size.width * sx), height = pixelsFor(dest.size.height * sy);
    out.kind = Prepared::Kind::Sampled;
    out.request = ImagePainter::PixelRequest{image, {width, height}, {}, false};
    return true;
}

// Paints `pattern` over the device rectangle or user path already set on `cr`: in the tint as
// a mask when there is one, else as it is.
void fillWith(cairo_t* cr, cairo_pattern_t* pattern, const std::optional<CGColor>& tint) {
    if (tint) {
        cairo_clip(cr);
        cairo_set_source_rgba(cr, tint->red, tint->green, tint->blue, tint->alpha);
        cairo_mask(cr, pattern);
    } else {
        cairo_set_source(cr, pattern);
        cairo_fill(cr);
    }
}

// Copies opaque pixels into the context's own image surface with memcpy, where Cairo would do
// nothing else: no group is pushed, the surface has no device offset or scale, the clip is
// rectangles one of which holds the whole copy, and the copy is of exactly the pixels placed.
// A SOURCE copy of opaque pixels is then a copy of their bytes; Cairo's own copy goes row by
// row through pixman, and one frame-wide memcpy is quicker. False, drawing nothing, where any of
// that does not hold. Call with the identity matrix set, inside a save (it clips).
bool copyStraight(cairo_t* cr, const Prepared& image) {
    if (!image.opaque || image.tint || image.resampling || !image.pixels) return false;
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (target != cairo_get_target(cr) ||
        cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
        return false;
    double ox = 0, oy = 0, sx = 1, sy = 1;
    cairo_surface_get_device_offset(target, &ox, &oy);
    cairo_surface_get_device_scale(target, &sx, &sy);
    if (ox != 0 || oy != 0 || sx != 1 || sy != 1) return false;
    const DeviceRect& r = image.devicePixels;
    const PixelBuffer& pixels = *image.pixels;
    const int width = cairo_image_surface_get_width(target);
    const int height = cairo_image_surface_get_height(target);
    if (pixels.width() != r.width() || pixels.height() != r.height() || r.x0 < 0 || r.y0 < 0 ||
        r.x1 > width || r.y1 > height)
        return false;
    // Clipped to the copy, the clip is one rectangle, the copy's own, exactly where it was a set
    // of rectangles holding it (or there was none); anything else is not representable.
    cairo_rectangle(cr, r.x0, r.y0, r.width(), r.height());
    cairo_clip(cr);
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    bool inside = clip->status == CAIRO_STATUS_SUCCESS;
    if (inside) {
        inside = false;
        for (int i = 0; i < clip->num_rectangles && !inside; ++i) {
            const cairo_rectangle_t& c = clip->rectangles[i];
            inside = c.x <= r.x0 && c.y <= r.y0 && c.x + c.width >= r.x1 && c.y + c.height >= r.y1;
        }
    }
    cairo_rectangle_list_destroy(clip);
    if (!inside) return false;
    cairo_surface_flush(target);
    uint8_t* data = cairo_image_surface_get_data(target);
    const size_t stride = size_t(cairo_image_surface_get_stride(target));
    const size_t rowBytes = size_t(pixels.stride());
    const int x0 = int(r.x0), y0 = int(r.y0);
    uint8_t* first = data + size_t(y0) * stride + size_t(x0) * 4;
    if (rowBytes == stride)
        std::memcpy(first, pixels.data(), rowBytes * size_t(pixels.height()));
    else
        for (int y = 0; y < pixels.height(); ++y)
            std::memcpy(first + size_t(y) * stride, pixels.row(y), rowBytes);
    cairo_surface_mark_dirty_rectangle(target, x0, y0, pixels.width(), pixels.height());
    return true;
}

void drawCopy(cairo_t* cr, const Prepared& image) {
    {
        cairo_save(cr);
        cairo_identity_matrix(cr);
        const bool copied = copyStraight(cr, image);
        cairo_restore(cr);
        if (copied) return;
    }
    PatternHandle pattern = copyPattern(image);
    if (!pattern || cairo_pattern_status(pattern.get()) != CAIRO_STATUS_SUCCESS) return;
    const DeviceRect& r = image.devicePixels;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    // Over opaque pixels nothing underneath shows: a straight copy gives the same result, faster.
    if (image.opaque) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, r.x0, r.y0, r.width(), r.height());
    fillWith(cr, pattern.get(), image.tint);
    cairo_restore(cr);
}

void drawSampled(cairo_t* cr, const Prepared& image) {
    const PixelSize stored = image.pixels->size();
    const PixelSize upright = ImagePlacement::uprightSize(image.orientation, stored);
    SurfaceHandle surface = surfaceSharing(image.pixels);
    if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return;
    const CGRect dest = image.dest;
    // Pattern space is the stored pixels; user space is the view's. dest -> upright -> stored.
    cairo_matrix_t toStored = ImagePlacement::uprightFromStored(image.orientation, stored);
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
                             image.shrink < 0.5 ? CAIRO_FILTER_GOOD : CAIRO_FILTER_BILINEAR);
    cairo_save(cr);
    cairo_rectangle(cr, dest.origin.x, dest.origin.y, dest.size.width, dest.size.height);
    fillWith(cr, pattern.get(), image.tint);
    cairo_restore(cr);
}

} // namespace

size_t ImagePainter::PixelRequest::byteCount() const {
    const CGSize size = shown ? shown->size : CGSize{double(drawn.width), double(drawn.height)};
    return size_t(size.width) * size_t(size.height) * 4;
}

bool ImagePainter::PixelRequest::isDecoded() const {
    return image && image->hasDecodedPixelsInRect(drawn.width, drawn.height, shown);
}

std::optional<Prepared> ImagePainter::plan(cairo_t* cr, UIImageView* view, CGRect bounds,
                                           UITraitCollection* traits, const DeviceRect& visible) {
    UIImage* image = view->image();
    if (!image) return std::nullopt;
    Prepared out;
    out.dest = ImagePlacement::rectForContentMode(view->contentMode(), bounds, image->size());
    if (!(out.dest.size.width > 0 && out.dest.size.height > 0)) return std::nullopt;
    if (!DeviceGeometry::boxOf(cr, out.dest).intersects(visible)) return std::nullopt;
    if (view->drawsImageAsTemplate()) {
        out.tint = view->tintColor()->resolvedComponents(traits);
        if (!(out.tint->alpha > 0)) return std::nullopt;
    }
    if ((out.artwork = image->symbolArtwork())) {
        out.kind = Prepared::Kind::Symbol;
        return out;
    }
    // A view that clips to its bounds shows only what of the image lies inside them (aspect fill
    // overflowing them, say): only that is decoded. The bounds, not the screen, decide it, so
    // that a page scrolled across the screen keeps one decode.
    std::optional<DeviceRect> clip;
    if (view->clipsToBounds()) clip = DeviceGeometry::boxOf(cr, bounds);
    if (!planBitmap(cr, image, clip, out)) return std::nullopt;
    out.opaque = !out.tint && decodesOpaque(image);
    return out;
}

std::shared_ptr<const PixelBuffer> ImagePainter::fetch(const PixelRequest& request) {
    UIImage* image = request.image;
    if (!image) return nullptr;
    if (!request.exact) return image->decodedPixels(request.drawn.width, request.drawn.height);
    return fetchExact(request, nullptr);
}

std::optional<Prepared> ImagePainter::prepare(cairo_t* cr, UIImageView* view, CGRect bounds,
                                              UITraitCollection* traits, const DeviceRect& visible,
                                              const FramePixels* frame) {
    std::optional<Prepared> out = plan(cr, view, bounds, traits, visible);
    if (!out || !out->request) return out;
    const std::shared_ptr<const PixelBuffer>* fetched =
        frame ? frame->find(*out->request) : nullptr;
    if (fetched)
        out->pixels = *fetched;
    else if (out->request->exact)
        out->pixels = fetchExact(*out->request, &out->resampling);
    else
        out->pixels = fetch(*out->request);
    if (!out->pixels) return std::nullopt;
    if (out->kind == Prepared::Kind::Sampled) {
        const PixelSize upright =
            ImagePlacement::uprightSize(out->orientation, out->pixels->size());
        out->shrink = std::min(double(out->request->drawn.width) / upright.width,
                               double(out->request->drawn.height) / upright.height);
    }
    return out;
}

void ImagePainter::draw(cairo_t* cr, const Prepared& image) {
    switch (image.kind) {
    case Prepared::Kind::Symbol:
        image.artwork->draw(cr, image.dest, image.tint.value_or(CGColor{0, 0, 0, 1}));
        break;
    case Prepared::Kind::Copy:
        drawCopy(cr, image);
        break;
    case Prepared::Kind::Sampled:
        drawSampled(cr, image);
        break;
    }
}

void ImagePainter::drawMasked(cairo_t* cr, const Prepared& image,
                              const ShapeMaskCache::Mask& mask) {
    if (image.kind != Prepared::Kind::Copy || image.tint) return;
    PatternHandle pattern = copyPattern(image);
    if (!pattern || cairo_pattern_status(pattern.get()) != CAIRO_STATUS_SUCCESS) return;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source(cr, pattern.get());
    ShapeMaskCache::composite(cr, mask, image.opaque && image.devicePixels.contains(mask.core()));
    cairo_restore(cr);
}

} // namespace render::detail
