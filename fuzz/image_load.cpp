// Arbitrary bytes through everything UIImage does with a file's content: read the header,
// decode for a small preview and at full size, and turn the result upright. Beyond memory
// errors it checks the promises of the headers: a decode has the size decodedSize() names,
// its colour is premultiplied (no channel above alpha), and orientation stays within 1..8.

#include <ImageIO/ImageDecoder.h>
#include <ImageIO/ImageHeader.h>
#include <ImageIO/Orientation.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

using namespace imageio;

// Decodes above this many pixels are skipped: they run the same code as smaller ones, and
// filling a 64-megapixel buffer on every input would slow the search a hundredfold.
constexpr uint64_t kMaxFuzzPixels = 4096 * 4096;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void decodeAndCheck(std::span<const uint8_t> bytes, const ImageHeader& header,
                    PixelSize requested) {
    const PixelSize expected = ImageDecoder::decodedSize(header, requested);
    check(expected.isWithinBudget());
    check(expected.width <= header.width && expected.height <= header.height);
    if (uint64_t(expected.width) * uint64_t(expected.height) > kMaxFuzzPixels) return;
    const auto pixels = ImageDecoder::decode(bytes, header, requested);
    if (!pixels) return;
    check(pixels->size() == expected);
    for (int y = 0; y < pixels->height(); ++y) {
        for (int x = 0; x < pixels->width(); ++x) {
            const uint32_t argb = pixels->pixel(x, y);
            const uint32_t alpha = argb >> 24;
            check(((argb >> 16) & 0xFF) <= alpha && ((argb >> 8) & 0xFF) <= alpha &&
                  (argb & 0xFF) <= alpha);
        }
    }
    if (uint64_t(expected.width) * uint64_t(expected.height) <= 256 * 256) {
        const auto upright = orientedUpright(*pixels, header.orientation);
        check(upright.has_value());
        const bool swaps = header.orientation >= 5;
        check(upright->width() == (swaps ? expected.height : expected.width));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const auto header = ImageHeader::read(bytes);
    if (!header) return 0;
    check(header->orientation >= 1 && header->orientation <= 8);
    check(header->size().isWithinBudget());
    decodeAndCheck(bytes, *header, {16, 16});
    decodeAndCheck(bytes, *header, {});
    return 0;
}
