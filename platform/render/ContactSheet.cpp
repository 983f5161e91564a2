#include <render/ContactSheet.h>

#include <render/PngFile.h>

#include <algorithm>
#include <cstring>

namespace render {

namespace {

void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

} // namespace

std::optional<imageio::PixelBuffer>
ContactSheet::compose(std::span<const imageio::PixelBuffer* const> images, int gap,
                      uint32_t background, std::string* error) {
    if (gap < 0) {
        setError(error, "the gap between images cannot be negative");
        return std::nullopt;
    }
    uint64_t width = 0, height = 0;
    size_t count = 0;
    for (const imageio::PixelBuffer* image : images) {
        if (!image || !image->size().isPositive()) continue;
        width += uint64_t(image->width()) + (count > 0 ? uint64_t(gap) : 0);
        height = std::max<uint64_t>(height, uint64_t(image->height()));
        ++count;
    }
    if (count == 0) {
        setError(error, "no image to put on the sheet");
        return std::nullopt;
    }
    if (width > uint64_t(INT32_MAX) || width * height > imageio::kMaxPixelCount) {
        setError(error, "the sheet would be too large");
        return std::nullopt;
    }
    std::optional<imageio::PixelBuffer> sheet =
        imageio::PixelBuffer::allocate({int(width), int(height)});
    if (!sheet) {
        setError(error, "out of memory for the sheet");
        return std::nullopt;
    }
    sheet->fill(background);
    int x = 0;
    for (const imageio::PixelBuffer* image : images) {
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
    std::vector<imageio::PixelBuffer> images;
    images.reserve(inputPaths.size());
    for (const std::string& path : inputPaths) {
        std::optional<imageio::PixelBuffer> image = PngFile::read(path, error);
        if (!image) return false;
        images.push_back(std::move(*image));
    }
    std::vector<const imageio::PixelBuffer*> pointers;
    for (const imageio::PixelBuffer& image : images)
        pointers.push_back(&image);
    std::optional<imageio::PixelBuffer> sheet = compose(pointers, gap, background, error);
    return sheet && PngFile::write(*sheet, outputPath, error);
}

} // namespace render
