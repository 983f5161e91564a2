// ImagePainter: draws a UIImageView's image into its bounds.
//
// The image is placed by the view's content mode (ImagePlacement) and asked for pixels only at
// the size it covers on the device: the placed rectangle in device pixels, so an aspect-fill
// wallpaper decodes at the size that covers the view at the screen's scale and no larger. Stored
// pixels are shown upright by the image's orientation. Where the view is drawn axis-aligned the
// rectangle is snapped to whole device pixels and the pixels come upright at exactly that size
// from the ScaledImageCache, so the draw is a copy; any other transform samples the decoded
// pixels through the transform. Template images (symbols, and images rendered as templates) are
// drawn in the view's tint colour: symbols through their own vector artwork, bitmaps as an alpha
// mask.
//
// Drawing is in steps, so that a caller can look at what will be drawn (to find views that hide
// everything under them) before drawing it, and can have the pixels of many images made at once
// before drawing any: plan() says what would be drawn and which pixels it takes (a PixelRequest)
// without decoding anything; fetch() makes those pixels, on any thread; prepare() is both,
// taking the pixels from a FramePixels where they were fetched already. Main thread, during a
// render, but for fetch().
#pragma once

#include <render/ScaledImageCache.h>
#include <render/detail/DeviceRect.h>
#include <render/detail/ShapeMaskCache.h>

#include <CoreGraphics/CGColor.h>
#include <CoreGraphics/CGGeometry.h>
#include <ImageIO/PixelBuffer.h>
#include <ImageIO/PixelSize.h>

#include <cairo.h>

#include <cstddef>
#include <memory>
#include <optional>

class UIImage;
class UIImageView;
class UITraitCollection;
namespace uikit {
class SymbolArtwork;
}

namespace render::detail {

class FramePixels;

class ImagePainter {
public:
    // The pixels one bitmap draw takes, and all that decides them, so that equal requests are
    // served by the same pixels. The image is borrowed: it must outlive the request.
    struct PixelRequest {
        UIImage* image = nullptr;
        // The whole image's size as drawn, in upright device pixels.
        imageio::PixelSize drawn;
        // Only this part of it is shown (whole pixels of the drawn image, from its top-left):
        // only that is decoded, and resampled to exactly its size.
        std::optional<CGRect> shown;
        // Upright at exactly the drawn (or shown) size; otherwise the decode as it comes, in
        // stored axes, to be sampled through a transform.
        bool exact = true;

        // What the pixels take, for bounding how many are made at once.
        size_t byteCount() const;
        // Whether fetch() has nothing to decode or make for it (resampling aside).
        bool isDecoded() const;
        friend bool operator==(const PixelRequest&, const PixelRequest&) = default;
    };

    // Everything one draw needs, pixels included (held, so they cannot go away before the draw).
    struct Prepared {
        enum class Kind {
            Symbol,  // vector artwork stretched over `dest`
            Copy,    // `pixels` upright at exactly `devicePixels`, copied there
            Sampled, // `pixels` in stored axes, sampled through the transform over `dest`
        } kind = Kind::Symbol;
        CGRect dest{};               // in the view's user space
        std::optional<CGColor> tint; // template images: the colour; else none
        const uikit::SymbolArtwork* artwork = nullptr;
        std::shared_ptr<const imageio::PixelBuffer> pixels;
        DeviceRect devicePixels; // Copy: whole device pixels
        int orientation = 1;     // Sampled: EXIF orientation of `pixels`
        double shrink = 1;       // Sampled: drawn size over upright size, the smaller axis
        bool opaque = false;     // every pixel drawn is opaque (untinted JPEG)
        // Copy drawn the first time: no upright copy is kept (ScaledImageCache::
        // findOrMakeIfSeen), `pixels` is the decode, resampled as the copy would be as it is
        // drawn.
        struct Resampling {
            int orientation = 1;
            imageio::PixelSize size;
            std::optional<ScaledImageCache::Crop> crop;
        };
        std::optional<Resampling> resampling;
        // Bitmaps: the pixels it takes (`pixels` once fetched).
        std::optional<PixelRequest> request;
    };

    // What drawing `view`'s image involves, `bounds` being the view's bounds in the user space of
    // `cr`, with its pixels: from `frame` when they were fetched there, else fetched now (and
    // then, for a copy never drawn before, drawn straight from the decode: see Resampling).
    // nullopt when nothing would be drawn: no image, an empty placement, a placement that does
    // not meet `visible` (device space; then nothing is decoded), a clear tint, or pixels that do
    // not decode.
    static std::optional<Prepared> prepare(cairo_t* cr, UIImageView* view, CGRect bounds,
                                           UITraitCollection* traits, const DeviceRect& visible,
                                           const FramePixels* frame = nullptr);
    // prepare() without the pixels: decodes nothing, and assumes that the pixels will decode.
    static std::optional<Prepared> plan(cairo_t* cr, UIImageView* view, CGRect bounds,
                                        UITraitCollection* traits, const DeviceRect& visible);
    // The pixels of `request`, through UIImage's decoded-image cache and the ScaledImageCache;
    // nullptr when they do not decode. Any thread.
    static std::shared_ptr<const imageio::PixelBuffer> fetch(const PixelRequest& request);
    // Draws what prepare() gave, under the same transform of `cr`.
    static void draw(cairo_t* cr, const Prepared& image);
    // Draws a Copy through a shape's coverage mask.
    static void drawMasked(cairo_t* cr, const Prepared& image, const ShapeMaskCache::Mask& mask);

    static void paint(cairo_t* cr, UIImageView* view, CGRect bounds, UITraitCollection* traits,
                      const DeviceRect& visible, const FramePixels* frame = nullptr) {
        if (std::optional<Prepared> image = prepare(cr, view, bounds, traits, visible, frame))
            draw(cr, *image);
    }
};

} // namespace render::detail
