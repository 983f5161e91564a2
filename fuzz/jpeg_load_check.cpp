// Arbitrary bytes through the check UIImage makes at load (ImageDecoder::check), on the whole
// input and on a prefix of it, as a load reads a file's start first. Beyond memory errors it
// checks the check's promises: the whole input never asks for more bytes, and a prefix found
// decodable, told how the whole file ends or not, is decodable whole (the first rows read the
// same bytes either way, and the file's length proves the same whether read or told).

#include <ImageIO/ImageDecoder.h>
#include <ImageIO/ImageHeader.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace {

using namespace imageio;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose where the prefix ends; the rest is the file.
    const size_t cut = size_t(data[0]) << 8 | data[1];
    const std::span<const uint8_t> bytes(data + 2, size - 2);
    const auto header = ImageHeader::read(bytes);
    if (!header) return 0;
    const ImageDecoder::Check whole = ImageDecoder::check(bytes, *header, true);
    check(whole != ImageDecoder::Check::NeedsMoreBytes);
    if (cut < bytes.size()) {
        const std::span<const uint8_t> prefix = bytes.first(cut);
        if (const auto prefixHeader = ImageHeader::read(prefix)) {
            const ImageDecoder::FileEnd end{bytes.size(), bytes.back()};
            for (const auto told : {std::optional<ImageDecoder::FileEnd>(), std::optional(end)}) {
                const ImageDecoder::Check early =
                    ImageDecoder::check(prefix, *prefixHeader, false, told);
                if (early == ImageDecoder::Check::Decodable)
                    check(whole == ImageDecoder::Check::Decodable);
            }
        }
    }
    return 0;
}
