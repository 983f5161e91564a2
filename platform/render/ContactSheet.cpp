/*
 * Lays images out in one row, either from buffers in memory or straight from PNG files to a PNG
 * file. Both entry points measure the row with sheetSize() before they allocate or decode any
 * pixels, so an unusable request is refused cheaply. writePNG() opens every input, checks the
 * size, decodes, and passes pointers to compose(), which measures again from the decoded buffers.
 */
#include <render/ContactSheet.h>

#include <render/PngFile.h>

#include <algorithm>
#include <cstring>

namespace render {

namespace {

void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

// The size of a sheet of images of `sizes` (empty ones skipped) `gap` apart, or nullopt with the
// reason. The sheet is at least as large as all of them together, so bounding it bounds them.
std::optional<imageio::PixelSize> sheetSize(std::span<const imageio::PixelSize> sizes, int gap,
                                            std::string* error) {
    if (gap < 0) {
        setError(error, "the gap between images cannot be negative");
        return std::nullopt;
    }
    uint64_t width = 0, height = 0;
    size_t count = 0;
    for (const imageio::PixelSize& size : sizes) {
        if (!size.isPositive()) continue;
        // The gap goes before every counted image but the first: widths 100 and 50 with a gap of
        // 16 give 100 + 16 + 50 = 166. The sum is 64-bit, so it can exceed an int and still be
        // compared below.
        width += uint64_t(size.width) + (count > 0 ? uint64_t(gap) : 0);
        height = std::max<uint64_t>(height, uint64_t(size.height));
        ++count;
    }
    if (count == 0) {
        setError(error, "no image to put on the sheet");
        return std::nullopt;
    }
    // The width is tested first, which keeps the product within 64 bits and the cast to int below
    // lossless.
    if (width > uint64_t(INT32_MAX) || width * height > imageio::kMaxPixelCount) {
        setError(error, "the sheet would be too large (" + std::to_string(width) + "x" +
                            std::to_string(height) + " pixels, at most " +
                            std::to_string(imageio::kMaxPixelCount) + ")");
        return std::nullopt;
    }
    return imageio::PixelSize{int(width), int(height)};
}

} // namespace

std::optional<imageio::PixelBuffer>
ContactSheet::compose(std::span<const imageio::PixelBuffer* const> images, int gap,
                      uint32_t background, std::string* error) {
    std::vector<imageio::PixelSize> sizes;
    for (const imageio::PixelBuffer* image : images)
        sizes.push_back(image ? image->size() : imageio::PixelSize{});
    const std::optional<imageio::PixelSize> size = sheetSize(sizes, gap, error);
    if (!size) return std::nullopt;
    std::optional<imageio::PixelBuffer> sheet = imageio::PixelBuffer::allocate(*size);
    if (!sheet) {
        setError(error, "out of memory for the sheet");
        return std::nullopt;
    }
    sheet->fill(background);
    int x = 0;
    for (const imageio::PixelBuffer* image : images) {
        // Must skip the same images as sheetSize(), or x would leave the width measured there.
        if (!image || !image->size().isPositive()) continue;
        for (int y = 0; y < image->height(); ++y)
            std::memcpy(sheet->row(y) + size_t(x) * 4, image->row(y), size_t(image->stride()));
        x += image->width() + gap;
    }
    return sheet;
}

bool ContactSheet::writePNG(const std::vector<std::string>& inputPaths,
                            const std::string& outputPath, int gap, uint32_t background,
                            std::string* error) {
    // Every header first: a bad input or a sheet too large is refused before any decoding.
    std::vector<PngFile> files;
    std::vector<imageio::PixelSize> sizes;
    for (const std::string& path : inputPaths) {
        std::optional<PngFile> file = PngFile::open(path, error);
        if (!file) return false;
        sizes.push_back(file->size());
        // The open descriptor moves along with the file, so decoding reads the file whose header
        // was measured even if the path is replaced meanwhile. The cost is one open descriptor per
        // input until the function returns.
        files.push_back(std::move(*file));
    }
    if (!sheetSize(sizes, gap, error)) return false;
    std::vector<imageio::PixelBuffer> images;
    images.reserve(files.size());
    for (const PngFile& file : files) {
        std::optional<imageio::PixelBuffer> image = file.decode(error);
        if (!image) return false;
        images.push_back(std::move(*image));
    }
    // Taken only once `images` has stopped growing, so no pointer is left dangling; `images` owns
    // the buffers while compose() reads them.
    std::vector<const imageio::PixelBuffer*> pointers;
    for (const imageio::PixelBuffer& image : images)
        pointers.push_back(&image);
    std::optional<imageio::PixelBuffer> sheet = compose(pointers, gap, background, error);
    // The output is opened only when the sheet exists, so an earlier failure leaves a file already
    // at that path untouched.
    return sheet && PngFile::write(*sheet, outputPath, error);
}

} // namespace render
