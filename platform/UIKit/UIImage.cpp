#include <UIKit/UIImage.h>

#include <Foundation/NSData.h>
#include <Foundation/NSLog.h>
#include <ImageIO/DecodedImageCache.h>
#include <ImageIO/ImageDecoder.h>
#include <ImageIO/ImageDigest.h>
#include <ImageIO/ImageHeader.h>
#include <ImageIO/JpegEncoder.h>
#include <UIKit/ImageDigestMemo.h>
#include <UIKit/Symbols/SymbolArtwork.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <mutex>
#include <utility>

OBJC_IMPLEMENT(UIImage)

// What images made from one another (imageWithRenderingMode) share. Exactly one of data (with
// header), pixels or symbol is set.
struct UIImage::Backing {
    Ref<NSData> data;
    imageio::ImageHeader header;
    std::optional<std::string> path;
    // Set for a file image whose stamp is settled: the digest may then come from the memo.
    std::optional<uikit::ImageDigestMemo::Source> source;
    std::shared_ptr<const imageio::PixelBuffer> pixels;
    const uikit::SymbolArtwork* symbol = nullptr;
    std::unique_ptr<::CGImage> cgImage;

    // Taken when the pixels are first asked for, not at load: loading reads the header only.
    const imageio::ImageDigest& digest() {
        std::call_once(_digestOnce, [this] {
            _digest = uikit::ImageDigestMemo::shared().digestOf(data->span(),
                                                                source ? &*source : nullptr);
        });
        return _digest;
    }

    // One log line for an image that passed the load check and still does not decode.
    void reportFailedDecode() {
        if (_reported.exchange(true)) return;
        NSLog("UIImage: %s does not decode; nothing is drawn",
              path ? path->c_str() : "an image from data");
    }

private:
    std::atomic<bool> _reported = false;
    std::once_flag _digestOnce;
    imageio::ImageDigest _digest;
};

namespace {

// EXIF orientation 1..8 to the device's UIImageOrientation and back.
constexpr UIImageOrientation kOrientationForExif[9] = {
    UIImageOrientationUp,           UIImageOrientationUp,
    UIImageOrientationUpMirrored,   UIImageOrientationDown,
    UIImageOrientationDownMirrored, UIImageOrientationLeftMirrored,
    UIImageOrientationRight,        UIImageOrientationRightMirrored,
    UIImageOrientationLeft,
};
constexpr int kExifForOrientation[8] = {1, 3, 8, 6, 2, 4, 5, 7};

UIImageOrientation orientationForExif(int exif) {
    return exif >= 1 && exif <= 8 ? kOrientationForExif[exif] : UIImageOrientationUp;
}

int exifForOrientation(UIImageOrientation orientation) {
    return orientation >= 0 && orientation < 8 ? kExifForOrientation[orientation] : 1;
}

bool turnsSideways(UIImageOrientation orientation) {
    return orientation == UIImageOrientationLeft || orientation == UIImageOrientationRight ||
           orientation == UIImageOrientationLeftMirrored ||
           orientation == UIImageOrientationRightMirrored;
}

imageio::PixelSize swappedIf(bool swap, imageio::PixelSize size) {
    return swap ? imageio::PixelSize{size.height, size.width} : size;
}

Ref<UIImage> nilImage() {
    return nullptr;
}

} // namespace

UIImage::UIImage() = default;
UIImage::~UIImage() = default;

Ref<UIImage> UIImage::imageWithContentsOfFile(const std::string& path) {
    // Before the read, so that the stamp is judged settled as of a moment no later than its
    // fstat.
    timespec readStarted{};
    ::clock_gettime(CLOCK_REALTIME, &readStarted);
    Ref<NSData> data = NSData::dataWithContentsOfFile(path);
    Ref<UIImage> image = imageWithData(data);
    if (!image) return image;
    image->_backing->path = path;
    if (const std::optional<NSData::FileStamp>& stamp = data->fileStamp();
        stamp && uikit::ImageDigestMemo::isSettled(*stamp, readStarted))
        image->_backing->source = uikit::ImageDigestMemo::Source{path, *stamp};
    return image;
}

Ref<UIImage> UIImage::imageWithData(NSData* data) {
    if (!data) return nilImage();
    // The header decides everything else: no digest, no decode, no CGImage before it reads.
    std::optional<imageio::ImageHeader> header = imageio::ImageHeader::read(data->span());
    if (!header) return nilImage();
    // A file that cannot be shown gives no image, so that whoever asked can fall back.
    if (imageio::ImageDecoder::check(data->span(), *header, true) !=
        imageio::ImageDecoder::Check::Decodable)
        return nilImage();
    auto backing = std::make_shared<Backing>();
    backing->data = data;
    backing->header = *header;
    backing->cgImage = std::make_unique<::CGImage>(size_t(header->width), size_t(header->height));
    Ref<UIImage> image = UIImage::alloc()->init();
    image->_backing = std::move(backing);
    image->_orientation = orientationForExif(header->orientation);
    return image;
}

Ref<UIImage> UIImage::imageWithPixels(std::shared_ptr<const imageio::PixelBuffer> pixels,
                                      double scale, UIImageOrientation orientation) {
    if (!pixels || !pixels->size().isPositive()) return nilImage();
    auto backing = std::make_shared<Backing>();
    backing->cgImage =
        std::make_unique<::CGImage>(size_t(pixels->width()), size_t(pixels->height()));
    backing->pixels = std::move(pixels);
    Ref<UIImage> image = UIImage::alloc()->init();
    image->_backing = std::move(backing);
    image->_scale = std::isfinite(scale) && scale > 0 ? scale : 1;
    image->_orientation = orientation >= 0 && orientation < 8 ? orientation : UIImageOrientationUp;
    return image;
}

Ref<UIImage> UIImage::systemImageNamed(const std::string& name) {
    const uikit::SymbolArtwork* artwork = uikit::SymbolArtwork::named(name);
    if (!artwork) return nilImage();
    auto backing = std::make_shared<Backing>();
    backing->symbol = artwork;
    Ref<UIImage> image = UIImage::alloc()->init();
    image->_backing = std::move(backing);
    image->_renderingMode = UIImageRenderingModeAlwaysTemplate;
    return image;
}

Ref<UIImage> UIImage::imageWithRenderingMode(UIImageRenderingMode mode) const {
    Ref<UIImage> image = UIImage::alloc()->init();
    image->_backing = _backing;
    image->_scale = _scale;
    image->_orientation = _orientation;
    image->_renderingMode = mode;
    return image;
}

CGSize UIImage::size() const {
    if (!_backing) return CGSizeZero;
    if (_backing->symbol) return _backing->symbol->size();
    const imageio::PixelSize pixels = pixelSize();
    return {pixels.width / _scale, pixels.height / _scale};
}

int UIImage::exifOrientation() const {
    return exifForOrientation(_orientation);
}

bool UIImage::isSymbolImage() const {
    return _backing && _backing->symbol;
}

const uikit::SymbolArtwork* UIImage::symbolArtwork() const {
    return _backing ? _backing->symbol : nullptr;
}

::CGImage* UIImage::CGImage() const {
    return _backing ? _backing->cgImage.get() : nullptr;
}

imageio::PixelSize UIImage::pixelSize() const {
    if (!_backing) return {};
    if (_backing->data) return _backing->header.uprightSize();
    if (_backing->pixels) return swappedIf(turnsSideways(_orientation), _backing->pixels->size());
    return {};
}

const std::optional<std::string>& UIImage::sourcePath() const {
    static const std::optional<std::string> none;
    return _backing ? _backing->path : none;
}

NSData* UIImage::data() const {
    return _backing ? _backing->data.get() : nullptr;
}

std::shared_ptr<const imageio::PixelBuffer> UIImage::decodedPixels(int pixelWidth,
                                                                   int pixelHeight) const {
    if (!_backing) return nullptr;
    if (_backing->pixels) return _backing->pixels;
    if (!_backing->data) return nullptr;
    // The decoder works in the stored axes; an image turned sideways is drawn with its sides
    // swapped.
    const bool sideways = _backing->header.orientation >= 5 && _backing->header.orientation <= 8;
    const imageio::PixelSize requested = swappedIf(sideways, {pixelWidth, pixelHeight});
    std::shared_ptr<const imageio::PixelBuffer> pixels =
        imageio::DecodedImageCache::shared().findOrDecode(
            _backing->data->span(), _backing->digest(), _backing->header, requested);
    if (!pixels) _backing->reportFailedDecode();
    return pixels;
}

Ref<NSData> UIImageJPEGRepresentation(UIImage* image, double compressionQuality) {
    if (!image) return nullptr;
    std::shared_ptr<const imageio::PixelBuffer> pixels;
    if (UIImage::Backing* backing = image->_backing.get(); backing && backing->data) {
        const imageio::ImageHeader& header = backing->header;
        // A full-size decode is rarely drawn again: take it from the cache when it is there, but
        // do not push the drawn sizes out for it.
        pixels = imageio::DecodedImageCache::shared().find(backing->digest(), header.size());
        if (!pixels) {
            std::optional<imageio::PixelBuffer> decoded =
                imageio::ImageDecoder::decode(backing->data->span(), header);
            if (!decoded) return nullptr;
            pixels = std::make_shared<const imageio::PixelBuffer>(std::move(*decoded));
        }
    } else {
        pixels = image->decodedPixels(0, 0);
    }
    if (!pixels) return nullptr;
    std::optional<std::vector<uint8_t>> jpeg =
        imageio::JpegEncoder::encode(*pixels, compressionQuality, image->exifOrientation());
    if (!jpeg) return nullptr;
    return NSData::dataWithBuffer(std::move(*jpeg));
}
