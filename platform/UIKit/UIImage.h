// UIImage: an immutable image of one of three kinds.
//
// - File images (imageWithContentsOfFile, imageWithData) keep their header and either the encoded
//   bytes or, for a file larger than what is read at load (64 KiB), the open file only: its bytes
//   are read again at each decode the cache cannot serve, so a page of wallpaper that is never
//   drawn costs an open descriptor and no memory. The open file is the one that was loaded: a
//   file put in its path later (an atomic replace) does not change the image, and a file cut
//   short later draws what is left of it, or nothing. (With no descriptor to spare, the file is
//   read whole and held instead.) The format comes from the content, never the file name (JPEG
//   bytes under ".png" load).
//   Nothing is decoded when the image is made or asked for its CGImage: decodedPixels decodes at
//   the size it is drawn at, through ImageIO's shared DecodedImageCache, so every image of the
//   same bytes shares its decoded pixels. The cache is keyed by a digest of the bytes, taken
//   at the first draw; for a file image it comes from uikit::ImageDigestMemo when the same path
//   was read before with the same file stamp (device, inode, size, modification and change
//   time), so a second load of an unchanged file hashes nothing. A file replaced, rewritten or
//   touched since has another stamp and is hashed, and so decoded, afresh; a file changed too
//   recently for its times to tell a later write from it is hashed on every load (the memo's
//   header says why this is safe).
// - Pixel images (imageWithPixels) wrap pixels made in code; imageWithPixelsMadeBy makes them
//   only when they are first asked for.
// - Symbol images (systemImageNamed) are vector artwork (uikit::SymbolArtwork), template images
//   tinted with the tint colour of the view that shows them.
//
// Damaged input never crashes: a file whose header does not read, whose pixel size is above
// ImageIO's budget (imageio::kMaxPixelCount), or that fails ImageIO's load check (the markers and
// the first rows, see ImageDecoder::check) gives nil before anything else is done with it; a
// decode that still fails at draw time gives no pixels and logs one line, once per image.
//
// Immutable and safe to use from any thread once made.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <CoreGraphics/CGImage.h>
#include <ImageIO/ImageHeader.h>
#include <ImageIO/PixelBuffer.h>
#include <ImageIO/PixelRect.h>
#include <objc/NSObject.h>
#include <objc/Ref.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class NSData;
namespace uikit {
class SymbolArtwork;
}

// How the stored pixels are shown, with the device's values (and the EXIF orientation each
// stands for).
enum UIImageOrientation : int64_t {
    UIImageOrientationUp = 0,            // EXIF 1: as stored
    UIImageOrientationDown = 1,          // EXIF 3: turned 180 degrees
    UIImageOrientationLeft = 2,          // EXIF 8: turned 90 degrees counter-clockwise
    UIImageOrientationRight = 3,         // EXIF 6: turned 90 degrees clockwise
    UIImageOrientationUpMirrored = 4,    // EXIF 2: mirrored left to right
    UIImageOrientationDownMirrored = 5,  // EXIF 4: mirrored top to bottom
    UIImageOrientationLeftMirrored = 6,  // EXIF 5: mirrored across the main diagonal
    UIImageOrientationRightMirrored = 7, // EXIF 7: mirrored across the other diagonal
};

enum UIImageRenderingMode : int64_t {
    UIImageRenderingModeAutomatic = 0,
    UIImageRenderingModeAlwaysOriginal = 1,
    UIImageRenderingModeAlwaysTemplate = 2,
};

class UIImage : public NSObject {
    OBJC_CLASS(UIImage, NSObject)

public:
    // Opens the file at a device path through Foundation (NSFileHandle), reads its start and
    // keeps its header, and its bytes or the open file (see above). nil when the path is refused
    // (it leaves the device root), the file is missing, unreadable or too large for NSData, the
    // content is not JPEG, PNG or HEIC, its header is damaged, its pixel size is above the
    // budget, or it fails the load check. scale() is 1.
    static Ref<UIImage> imageWithContentsOfFile(const std::string& path);
    // The same for bytes in memory (shared, not copied); nil for nil data. No source path.
    static Ref<UIImage> imageWithData(NSData* data);
    // An image of pixels made in code, shown at `scale` pixels per point (1 when not positive or
    // not finite) and `orientation`. nil for null or empty pixels.
    static Ref<UIImage> imageWithPixels(std::shared_ptr<const imageio::PixelBuffer> pixels,
                                        double scale = 1,
                                        UIImageOrientation orientation = UIImageOrientationUp);
    // An image of `size` pixels made in code on first use, by `make` (once, on the thread that
    // first asks for its pixels), shown at `scale` (as imageWithPixels): for pixels that cost
    // something to make and may never be drawn. A `make` that gives nothing, or pixels of
    // another size, leaves the image without pixels. nil for an empty size or no `make`.
    static Ref<UIImage>
    imageWithPixelsMadeBy(imageio::PixelSize size, double scale,
                          std::function<std::shared_ptr<const imageio::PixelBuffer>()> make);
    // One of the system symbols the system and its hosts use ("power", "xmark", "checkmark",
    // "photo.fill.on.rectangle.fill", "timer", "1.square.fill", "app.fill", "circle.fill",
    // "chevron.left", "chevron.right", "book.fill", "gearshape.fill", "play.rectangle.fill",
    // "photo", "trash", "moon"), as
    // a template image of the symbol's default size; nil for any other name.
    static Ref<UIImage> systemImageNamed(const std::string& name);

    // The same image with another rendering mode (shares the bytes, pixels and artwork).
    Ref<UIImage> imageWithRenderingMode(UIImageRenderingMode mode) const;

    // Size in points as displayed: pixel size / scale, width and height swapped for the
    // orientations that turn the image by 90 degrees (EXIF 5..8).
    CGSize size() const;
    double scale() const { return _scale; }
    UIImageOrientation imageOrientation() const { return _orientation; }
    // The stored pixels' EXIF orientation (1..8) that imageOrientation() stands for.
    int exifOrientation() const;
    UIImageRenderingMode renderingMode() const { return _renderingMode; }
    bool isSymbolImage() const;
    // The artwork of a symbol image (owned by the symbol library, lives forever); nullptr for
    // other images.
    const uikit::SymbolArtwork* symbolArtwork() const;
    // What assistive technology reads for the image: for the symbols that stand for an action
    // ("xmark" Close, "checkmark" Done, "chevron.left" Back, "power" Power), as the device's
    // symbols carry one; nil for other images.
    std::optional<std::string> accessibilityLabel() const;

    // Present for file and pixel images, nullptr for symbol images. Owned by the image; never
    // decodes anything.
    ::CGImage* CGImage() const;
    // Always nil: no image here is backed by Core Image, as no file- or pixel-backed image is on
    // the device.
    NSObject* CIImage() const { return nullptr; }

    // Size in pixels as displayed (upright), {0, 0} for a symbol image.
    imageio::PixelSize pixelSize() const;
    // The device path a file image was read from; nullopt for every other image.
    const std::optional<std::string>& sourcePath() const;
    // The encoded bytes of a file or data image (a large file's read again now; nil when that
    // read fails), nil for other images.
    Ref<NSData> data() const;
    // The encoded format of a file or data image; nullopt for other images.
    std::optional<imageio::ImageFormat> encodedFormat() const;

    // Pixels for drawing at pixelWidth x pixelHeight pixels (upright axes; a side <= 0 asks for
    // full size). File images decode through ImageIO's shared cache at the smallest scale that
    // still covers the request (never larger than the file); pixel images give their pixels as
    // they are. The buffer is in the stored axes, not turned: exifOrientation() says how to show
    // it. nullptr for symbol images and when the bytes do not decode; never throws. The buffer
    // stays valid while the caller holds it, whatever the cache drops meanwhile.
    std::shared_ptr<const imageio::PixelBuffer> decodedPixels(int pixelWidth,
                                                              int pixelHeight) const;

    // Part of a decode, in the stored axes: `pixels` are the `region` of the whole image decoded
    // at `decodedSize`. Empty (null pixels) when nothing decodes.
    struct DecodedRegion {
        std::shared_ptr<const imageio::PixelBuffer> pixels;
        imageio::PixelSize decodedSize;
        imageio::PixelRect region;
    };
    // decodedPixels for drawing the image at pixelWidth x pixelHeight (upright) when only
    // `visible`, a rectangle of those drawn pixels (upright, from the image's top-left), is
    // seen: file images decode only the part under it (and a little margin), cached apart from
    // the whole image. No `visible` asks for the whole image, as do pixel images.
    DecodedRegion decodedPixelsInRect(int pixelWidth, int pixelHeight,
                                      std::optional<CGRect> visible) const;
    // Whether decodedPixelsInRect with these arguments would give its pixels now, decoding or
    // making nothing: they are in the decoded-image cache (the digest known), or the image holds
    // them. Cheap, reads no file, counts no cache hit or miss; for deciding what to decode ahead.
    bool hasDecodedPixelsInRect(int pixelWidth, int pixelHeight,
                                std::optional<CGRect> visible) const;

    UIImage();
    ~UIImage() override;

private:
    friend Ref<NSData> UIImageJPEGRepresentation(UIImage* image, double compressionQuality);
    struct Backing;

    // A file or data image over `data` (nil when a file is held open instead) and `header`.
    static Ref<UIImage> imageWithEncodedBytes(NSData* data, const imageio::ImageHeader& header);

    std::shared_ptr<Backing> _backing;
    double _scale = 1;
    UIImageOrientation _orientation = UIImageOrientationUp;
    UIImageRenderingMode _renderingMode = UIImageRenderingModeAutomatic;
};

// The image as baseline JPEG data (TurboJPEG, 4:2:0) at `compressionQuality` 0..1 (clamped), its
// pixels turned upright so the data needs no orientation tag; the bytes start FF D8. A file
// image is decoded at full size for it (from the shared cache when it holds that size, without
// filling it otherwise). nil for nil, for a symbol image, and when decoding or encoding fails.
Ref<NSData> UIImageJPEGRepresentation(UIImage* image, double compressionQuality);
