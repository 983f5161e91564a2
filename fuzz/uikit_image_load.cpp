// Arbitrary bytes through UIImage as a wallpaper file reaches it: imageWithData, the sizes it
// reports, a decode for a small draw and, for small images, JPEG output. Beyond memory errors it
// checks UIImage's promises: an image is never above the pixel budget, its point size is its
// upright pixel size at scale 1, its CGImage stands for the stored pixels, a decode is never
// larger than the stored image, and JPEG output starts FF D8 and reads back upright.

#include <Foundation/NSData.h>
#include <ImageIO/ImageHeader.h>
#include <ImageIO/PixelSize.h>
#include <UIKit/UIImage.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// PNG decodes at full size whatever is asked, and JPEG output decodes at full size first; above
// these sizes they only repeat the work of smaller inputs while slowing the search.
constexpr uint64_t kMaxDecodePixels = 4096 * 4096;
constexpr uint64_t kMaxEncodePixels = 256 * 256;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Ref<UIImage> image = UIImage::imageWithData(NSData::dataWithBytes_length(data, size));
    if (!image) return 0;
    const imageio::PixelSize pixels = image->pixelSize();
    check(pixels.isWithinBudget());
    check(image->size().width == pixels.width && image->size().height == pixels.height);
    check(image->CGImage() && image->CIImage() == nullptr);
    const bool sideways = image->exifOrientation() >= 5;
    const size_t storedWidth = sideways ? size_t(pixels.height) : size_t(pixels.width);
    check(CGImageGetWidth(image->CGImage()) == storedWidth);

    const uint64_t count = uint64_t(pixels.width) * uint64_t(pixels.height);
    if (count > kMaxDecodePixels) return 0;
    if (const auto drawn = image->decodedPixels(16, 16)) {
        check(size_t(drawn->width()) <= storedWidth);
        check(drawn->width() >= std::min(16, int(storedWidth)));
    }
    if (count <= kMaxEncodePixels) {
        if (Ref<NSData> jpeg = UIImageJPEGRepresentation(image, 0.8)) {
            check(jpeg->length() >= 2 && jpeg->bytes()[0] == 0xFF && jpeg->bytes()[1] == 0xD8);
            const auto header = imageio::ImageHeader::read(jpeg->span());
            check(header && header->orientation == 1 && header->size() == pixels);
        }
    }
    return 0;
}
