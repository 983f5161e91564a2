#include <UIKit/UIImage.h>

#include <Foundation/NSData.h>
#include <Foundation/NSFileHandle.h>
#include <Foundation/NSLog.h>
#include <ImageIO/DecodedImageCache.h>
#include <ImageIO/ImageDecoder.h>
#include <ImageIO/ImageDigest.h>
#include <ImageIO/ImageHeader.h>
#include <ImageIO/JpegEncoder.h>
#include <ImageIO/JpegTranscoder.h>
#include <UIKit/ImageDigestMemo.h>
#include <UIKit/Symbols/SymbolArtwork.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <functional>
#include <mutex>
#include <string_view>
#include <utility>

OBJC_IMPLEMENT(UIImage)

// What images made from one another (imageWithRenderingMode) share. Exactly one of data (with
// header), file (with header), pixels or symbol is set.
struct UIImage::Backing {
    // The encoded bytes, when they are held: data images and small files.
    Ref<NSData> data;
    // A larger file, held open and read again at each decode that the cache cannot serve: the
    // handle keeps the file that was loaded, whatever is put in its path later.
    Ref<NSFileHandle> file;
    imageio::ImageHeader header;
    std::optional<std::string> path;
    // Set for a file image whose stamp is settled: the digest may then come from the memo.
    std::optional<uikit::ImageDigestMemo::Source> source;
    std::shared_ptr<const imageio::PixelBuffer> pixels;
    // Pixels made on first use instead (imageWithPixelsMadeBy), of `madeSize`.
    std::function<std::shared_ptr<const imageio::PixelBuffer>()> maker;
    imageio::PixelSize madeSize;
    const uikit::SymbolArtwork* symbol = nullptr;
    std::unique_ptr<::CGImage> cgImage;

    // `maker` first: once set, `pixels` is written by the first call of ownPixels().
    bool isPixelImage() const { return maker || pixels; }
    // The pixels of a pixel image, made now if they are made on first use.
    const std::shared_ptr<const imageio::PixelBuffer>& ownPixels() {
        if (maker)
            std::call_once(_madeOnce, [this] {
                pixels = maker();
                _made = true;
            });
        return pixels;
    }
    // Whether ownPixels() has nothing left to make.
    bool hasOwnPixels() const { return !maker || _made; }

    // The encoded bytes: held, or read from the file now (nil when that read fails).
    Ref<NSData> encodedBytes() const {
        if (data || !file) return data;
        std::lock_guard lock(_fileMutex);
        file->seekToFileOffset(0);
        return file->readDataToEndOfFile();
    }

    // The digest when it is known without reading the bytes: taken before, or remembered by the
    // memo for the file's stamp.
    std::optional<imageio::ImageDigest> knownDigest() {
        std::lock_guard lock(_digestMutex);
        if (!_digest && source) {
            _digest = uikit::ImageDigestMemo::shared().find(*source);
            if (_digest) _digestStamp = source->stamp;
        }
        return _digest;
    }

    // The digest of `bytes`, just got from encodedBytes(). A file's bytes are trusted to be the
    // ones a digest was taken of only under the same stamp; anything else is hashed.
    imageio::ImageDigest digestOf(const NSData& bytes) {
        std::lock_guard lock(_digestMutex);
        if (!file) {
            if (!_digest)
                _digest = uikit::ImageDigestMemo::shared().digestOf(bytes.span(),
                                                                    source ? &*source : nullptr);
            return *_digest;
        }
        const std::optional<NSData::FileStamp>& stamp = bytes.fileStamp();
        if (_digest && stamp && _digestStamp == stamp) return *_digest;
        const bool asLoaded = source && stamp && *stamp == source->stamp;
        _digest =
            uikit::ImageDigestMemo::shared().digestOf(bytes.span(), asLoaded ? &*source : nullptr);
        _digestStamp = stamp;
        return *_digest;
    }

    // One log line for an image that passed the load check and still does not decode.
    void reportFailedDecode() {
        if (_reported.exchange(true)) return;
        NSLog("UIImage: %s does not decode; nothing is drawn",
              path ? path->c_str() : "an image from data");
    }

private:
    std::once_flag _madeOnce;
    std::atomic<bool> _made = false;
    mutable std::mutex _fileMutex;
    std::mutex _digestMutex;
    std::optional<imageio::ImageDigest> _digest;
    std::optional<NSData::FileStamp> _digestStamp;
    std::atomic<bool> _reported = false;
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

// The rectangle of stored pixels (full size) under `visible`, a rectangle of the upright image
// drawn at `drawn` pixels, rounded out, with a margin of kMargin drawn pixels: the decoder's
// chroma upsampling treats the part's edge as the picture's, so the pixels next to it differ
// from a whole decode, and resampling must not read them.
imageio::PixelRect storedRectFor(int exif, imageio::PixelSize stored, imageio::PixelSize upright,
                                 CGRect visible, imageio::PixelSize drawn) {
    constexpr double kMargin = 8;
    const double kx = double(upright.width) / drawn.width;
    const double ky = double(upright.height) / drawn.height;
    const double u0 = std::max(0.0, (CGRectGetMinX(visible) - kMargin) * kx);
    const double v0 = std::max(0.0, (CGRectGetMinY(visible) - kMargin) * ky);
    const double u1 = std::min(double(upright.width), (CGRectGetMaxX(visible) + kMargin) * kx);
    const double v1 = std::min(double(upright.height), (CGRectGetMaxY(visible) + kMargin) * ky);
    if (!(u1 > u0 && v1 > v0)) return {};
    const double W = stored.width, H = stored.height;
    // Upright (u, v) back to stored (x, y), for each EXIF orientation.
    const auto toStored = [&](double u, double v) -> std::pair<double, double> {
        switch (exif) {
        case 2:
            return {W - u, v};
        case 3:
            return {W - u, H - v};
        case 4:
            return {u, H - v};
        case 5:
            return {v, u};
        case 6:
            return {v, H - u};
        case 7:
            return {W - v, H - u};
        case 8:
            return {W - v, u};
        default:
            return {u, v};
        }
    };
    const auto [ax, ay] = toStored(u0, v0);
    const auto [bx, by] = toStored(u1, v1);
    const int x0 = int(std::floor(std::min(ax, bx))), y0 = int(std::floor(std::min(ay, by)));
    const int x1 = int(std::ceil(std::max(ax, bx))), y1 = int(std::ceil(std::max(ay, by)));
    return imageio::PixelRect::of(stored).intersection({x0, y0, x1 - x0, y1 - y0});
}

} // namespace

UIImage::UIImage() = default;
UIImage::~UIImage() = default;

namespace {

// What a file image reads at load: enough for the header and the first rows of most photos.
constexpr size_t kFirstReadBytes = 64 * 1024;

bool startsLikeAnImage(std::span<const uint8_t> b) {
    static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const bool jpeg = b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
    // HEIF: a file-type box; its header is read from the container, which may go on past a
    // prefix.
    const bool heif = b.size() >= 8 && std::equal(b.begin() + 4, b.begin() + 8, "ftyp");
    return jpeg || heif ||
           (b.size() >= sizeof kPng && std::equal(kPng, kPng + sizeof kPng, b.begin()));
}

// The header of encoded bytes that the load check finds decodable; `complete` says whether
// `bytes` is all there is, `end` how the file goes on when it is not. Sets `needsMore` instead
// when a longer prefix could decide.
std::optional<imageio::ImageHeader>
decodableHeader(std::span<const uint8_t> bytes, bool complete,
                std::optional<imageio::ImageDecoder::FileEnd> end, bool& needsMore) {
    needsMore = false;
    std::optional<imageio::ImageHeader> header = imageio::ImageHeader::read(bytes);
    if (!header) {
        // A prefix may end inside a long run of metadata before the frame header.
        needsMore = !complete && startsLikeAnImage(bytes);
        return std::nullopt;
    }
    switch (imageio::ImageDecoder::check(bytes, *header, complete, end)) {
    case imageio::ImageDecoder::Check::Decodable:
        return header;
    case imageio::ImageDecoder::Check::NeedsMoreBytes:
        needsMore = true;
        return std::nullopt;
    case imageio::ImageDecoder::Check::Undecodable:
        return std::nullopt;
    }
    return std::nullopt;
}

// The length and last byte of the file `stamp` describes, read without moving `file` from
// `offset`; nullopt when the file changed meanwhile or the read fails.
std::optional<imageio::ImageDecoder::FileEnd>
fileEndOf(NSFileHandle& file, const NSData::FileStamp& stamp, uint64_t offset) {
    if (stamp.size <= 0) return std::nullopt;
    file.seekToFileOffset(uint64_t(stamp.size) - 1);
    Ref<NSData> last = file.readDataOfLength(1);
    file.seekToFileOffset(offset);
    if (!last || last->length() != 1 || last->fileStamp() != stamp) return std::nullopt;
    return imageio::ImageDecoder::FileEnd{uint64_t(stamp.size), last->bytes()[0]};
}

} // namespace

Ref<UIImage> UIImage::imageWithEncodedBytes(NSData* data, const imageio::ImageHeader& header) {
    auto backing = std::make_shared<Backing>();
    backing->data = data;
    backing->header = header;
    backing->cgImage = std::make_unique<::CGImage>(size_t(header.width), size_t(header.height));
    Ref<UIImage> image = UIImage::alloc()->init();
    image->_backing = std::move(backing);
    image->_orientation = orientationForExif(header.orientation);
    return image;
}

Ref<UIImage> UIImage::imageWithContentsOfFile(const std::string& path) {
    // Before the read, so that the stamp is judged settled as of a moment no later than its
    // fstat.
    timespec readStarted{};
    ::clock_gettime(CLOCK_REALTIME, &readStarted);
    Ref<NSFileHandle> file = NSFileHandle::fileHandleForReadingAtPath(path);
    if (!file) {
        // With no descriptor to spare the file is read whole and held, as small files are.
        if (errno != EMFILE && errno != ENFILE) return nilImage();
        Ref<NSData> data = NSData::dataWithContentsOfFile(path);
        Ref<UIImage> image = imageWithData(data);
        if (!image) return image;
        image->_backing->path = path;
        if (const std::optional<NSData::FileStamp>& stamp = data->fileStamp();
            stamp && uikit::ImageDigestMemo::isSettled(*stamp, readStarted))
            image->_backing->source = uikit::ImageDigestMemo::Source{path, *stamp};
        return image;
    }
    // Only the start of the file is read: the header and the first rows, for the load check.
    // A longer start is read only when the check needs it (metadata before the frame, a large
    // first scan).
    std::vector<uint8_t> start;
    std::optional<NSData::FileStamp> stamp;
    std::optional<imageio::ImageDecoder::FileEnd> end;
    bool complete = false, needsMore = true;
    std::optional<imageio::ImageHeader> header;
    for (size_t want = kFirstReadBytes; needsMore; want *= 2) {
        Ref<NSData> more = file->readDataOfLength(want - start.size());
        if (!more || (!start.empty() && more->fileStamp() != stamp)) return nilImage();
        if (start.empty()) stamp = more->fileStamp();
        start.insert(start.end(), more->bytes(), more->bytes() + more->length());
        complete = start.size() < want;
        if (!complete && !end && stamp) end = fileEndOf(*file, *stamp, start.size());
        header = decodableHeader(start, complete, end, needsMore);
        if (start.size() > NSData::kMaxFileSize) return nilImage();
    }
    if (!header) return nilImage();
    Ref<NSData> held;
    if (complete) {
        // Small enough to have been read whole: held, and the file let go.
        held = NSData::dataWithBuffer(std::move(start));
        file->closeFile();
        file = nullptr;
    }
    Ref<UIImage> image = imageWithEncodedBytes(held.get(), *header);
    image->_backing->file = file;
    image->_backing->path = path;
    if (stamp && uikit::ImageDigestMemo::isSettled(*stamp, readStarted))
        image->_backing->source = uikit::ImageDigestMemo::Source{path, *stamp};
    return image;
}

Ref<UIImage> UIImage::imageWithData(NSData* data) {
    if (!data) return nilImage();
    // The header and the load check decide everything else: no digest, no decode, no CGImage
    // before they pass. A file that cannot be shown gives no image, so that whoever asked can
    // fall back.
    bool needsMore = false;
    std::optional<imageio::ImageHeader> header =
        decodableHeader(data->span(), true, std::nullopt, needsMore);
    if (!header) return nilImage();
    return imageWithEncodedBytes(data, *header);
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

Ref<UIImage>
UIImage::imageWithPixelsMadeBy(imageio::PixelSize size, double scale,
                               std::function<std::shared_ptr<const imageio::PixelBuffer>()> make) {
    if (!size.isPositive() || !make) return nilImage();
    auto backing = std::make_shared<Backing>();
    backing->cgImage = std::make_unique<::CGImage>(size_t(size.width), size_t(size.height));
    backing->madeSize = size;
    backing->maker = [size,
                      make = std::move(make)]() -> std::shared_ptr<const imageio::PixelBuffer> {
        std::shared_ptr<const imageio::PixelBuffer> made = make();
        // Made as promised, or nothing: a caller has laid the image out at `size` already.
        if (!made || made->size() != size) return nullptr;
        return made;
    };
    Ref<UIImage> image = UIImage::alloc()->init();
    image->_backing = std::move(backing);
    image->_scale = std::isfinite(scale) && scale > 0 ? scale : 1;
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

std::optional<std::string> UIImage::accessibilityLabel() const {
    static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
        {"xmark", "Close"}, {"checkmark", "Done"}, {"chevron.left", "Back"}, {"power", "Power"}};
    const uikit::SymbolArtwork* artwork = symbolArtwork();
    if (!artwork) return std::nullopt;
    for (const auto& [symbol, label] : kLabels)
        if (artwork->name() == symbol) return std::string(label);
    return std::nullopt;
}

::CGImage* UIImage::CGImage() const {
    return _backing ? _backing->cgImage.get() : nullptr;
}

imageio::PixelSize UIImage::pixelSize() const {
    if (!_backing) return {};
    if (_backing->data || _backing->file) return _backing->header.uprightSize();
    if (_backing->maker) return swappedIf(turnsSideways(_orientation), _backing->madeSize);
    if (_backing->pixels) return swappedIf(turnsSideways(_orientation), _backing->pixels->size());
    return {};
}

const std::optional<std::string>& UIImage::sourcePath() const {
    static const std::optional<std::string> none;
    return _backing ? _backing->path : none;
}

Ref<NSData> UIImage::data() const {
    return _backing ? _backing->encodedBytes() : nullptr;
}

std::optional<imageio::ImageFormat> UIImage::encodedFormat() const {
    if (!_backing || !(_backing->data || _backing->file)) return std::nullopt;
    return _backing->header.format;
}

std::shared_ptr<const imageio::PixelBuffer> UIImage::decodedPixels(int pixelWidth,
                                                                   int pixelHeight) const {
    if (_backing && _backing->isPixelImage()) return _backing->ownPixels();
    if (_backing && !(_backing->data || _backing->file)) return nullptr;
    return decodedPixelsInRect(pixelWidth, pixelHeight, std::nullopt).pixels;
}

namespace {

// What a decode for drawing at `drawn` pixels (upright) asks the decoder for, in stored axes:
// the size and, when only `visible` is seen, the stored pixels under it.
struct DecodeRequest {
    imageio::PixelSize requested;
    imageio::PixelRect stored;
    imageio::PixelSize size;   // of the whole image at the decode's scale
    imageio::PixelRect region; // what of that is decoded
};

DecodeRequest decodeRequestFor(const imageio::ImageHeader& header, imageio::PixelSize drawn,
                               std::optional<CGRect> visible) {
    // The decoder works in the stored axes; an image turned sideways is drawn with its sides
    // swapped.
    const int exif = header.orientation;
    const bool sideways = exif >= 5 && exif <= 8;
    DecodeRequest r;
    r.requested = swappedIf(sideways, drawn);
    if (visible && drawn.width > 0 && drawn.height > 0)
        r.stored = storedRectFor(exif, header.size(), header.uprightSize(), *visible, drawn);
    r.size = imageio::ImageDecoder::decodedSize(header, r.requested);
    r.region = imageio::ImageDecoder::decodedRegion(header, r.requested, r.stored);
    return r;
}

} // namespace

UIImage::DecodedRegion UIImage::decodedPixelsInRect(int pixelWidth, int pixelHeight,
                                                    std::optional<CGRect> visible) const {
    if (!_backing) return {};
    Backing& b = *_backing;
    if (!(b.data || b.file)) {
        const std::shared_ptr<const imageio::PixelBuffer>& pixels = b.ownPixels();
        if (!pixels) return {};
        return {pixels, pixels->size(), imageio::PixelRect::of(pixels->size())};
    }
    const DecodeRequest r = decodeRequestFor(b.header, {pixelWidth, pixelHeight}, visible);
    imageio::DecodedImageCache& cache = imageio::DecodedImageCache::shared();
    // A known digest finds cached pixels without touching the file. A decoder that can neither
    // scale nor crop (HEIC, PNG) decodes the whole image for any part of it: a whole decode
    // already there (one made to encode the image) serves a part too.
    if (std::optional<imageio::ImageDigest> digest = b.knownDigest()) {
        if (auto hit = cache.find(*digest, r.size, r.region)) return {hit, r.size, r.region};
        const imageio::PixelRect whole = imageio::PixelRect::of(r.size);
        if (r.region != whole && b.header.format != imageio::ImageFormat::Jpeg)
            if (auto hit = cache.find(*digest, r.size, whole)) return {hit, r.size, whole};
    }
    Ref<NSData> bytes = b.encodedBytes();
    std::shared_ptr<const imageio::PixelBuffer> pixels;
    if (bytes)
        pixels =
            cache.findOrDecode(bytes->span(), b.digestOf(*bytes), b.header, r.requested, r.stored);
    if (!pixels) {
        b.reportFailedDecode();
        return {};
    }
    return {pixels, r.size, r.region};
}

bool UIImage::hasDecodedPixelsInRect(int pixelWidth, int pixelHeight,
                                     std::optional<CGRect> visible) const {
    if (!_backing) return true;
    Backing& b = *_backing;
    if (!(b.data || b.file)) return b.hasOwnPixels();
    const std::optional<imageio::ImageDigest> digest = b.knownDigest();
    if (!digest) return false;
    const DecodeRequest r = decodeRequestFor(b.header, {pixelWidth, pixelHeight}, visible);
    return imageio::DecodedImageCache::shared().contains(*digest, r.size, r.region);
}

Ref<NSData> UIImageJPEGRepresentation(UIImage* image, double compressionQuality) {
    if (!image) return nullptr;
    std::shared_ptr<const imageio::PixelBuffer> pixels;
    if (UIImage::Backing* backing = image->_backing.get();
        backing && (backing->data || backing->file)) {
        const imageio::ImageHeader& header = backing->header;
        // A full-size decode is rarely drawn again: take it from the cache when it is there, but
        // do not push the drawn sizes out for it.
        if (std::optional<imageio::ImageDigest> digest = backing->knownDigest())
            pixels = imageio::DecodedImageCache::shared().find(*digest, header.size());
        if (!pixels) {
            Ref<NSData> bytes = backing->encodedBytes();
            // A JPEG shown as it is stored goes from decoder to encoder a band of rows at a
            // time, never held whole (183 MiB for 48 megapixels); what the transcoder does not
            // take is decoded and encoded below.
            if (bytes && header.format == imageio::ImageFormat::Jpeg &&
                image->exifOrientation() == 1)
                if (std::optional<std::vector<uint8_t>> jpeg = imageio::JpegTranscoder::transcode(
                        bytes->span(), header, compressionQuality))
                    return NSData::dataWithBuffer(std::move(*jpeg));
            // A decoder that cannot scale (HEIC, PNG) decodes the whole image for any drawing:
            // this decode is the one the next drawing (the picked photo's preview) would make,
            // so it is kept for it.
            if (bytes && imageio::ImageDecoder::decodedSize(header, {1, 1}) == header.size()) {
                pixels = imageio::DecodedImageCache::shared().findOrDecode(
                    bytes->span(), backing->digestOf(*bytes), header, header.size());
            } else if (bytes) {
                if (std::optional<imageio::PixelBuffer> decoded =
                        imageio::ImageDecoder::decode(bytes->span(), header))
                    pixels = std::make_shared<const imageio::PixelBuffer>(std::move(*decoded));
            }
            if (!pixels) {
                backing->reportFailedDecode();
                return nullptr;
            }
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
