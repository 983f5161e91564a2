/*
 * Lays out several images on one canvas in two stages: plan() works from sizes alone and gives
 * each image a cell, then compose() fills the canvas and draws into those cells. writePNG() first
 * runs plan() on the sizes in the file headers as a gate, then decodes and hands the buffers to
 * compose(), which plans again from the decoded sizes. Image, cell and caption share one index
 * throughout, so a skipped image still takes up an entry. Images at their own size are copied row
 * by row, while Cairo does the scaling and the captions.
 */
#include <render/ContactSheet.h>

#include <render/PngFile.h>

#include <ImageIO/PixelRect.h>
#include <render/detail/CairoHandles.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace render {

namespace {

void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

// Where each image goes on a sheet, worked out from the images' sizes alone, so that files can be
// bounded by their headers before any is decoded.
struct Plan {
    imageio::PixelSize sheet;
    std::vector<imageio::PixelRect> cells; // one per size, empty for a skipped image
};

// Rounds to the nearest pixel but never below one: 300x200 at width 100 gives 66.67, so 67, while
// 1000x1 at width 100 gives 0.1, which would round to an empty image. Divides by size.width, so
// callers check that the size is positive first.
int scaledHeight(imageio::PixelSize size, int width) {
    return std::max(1, int(std::lround(double(size.height) * width / size.width)));
}

std::optional<Plan> plan(std::span<const imageio::PixelSize> sizes,
                         const ContactSheet::Layout& layout, bool captioned, std::string* error) {
    // Negative values must go before the arithmetic below, which casts them to uint64_t, where -1
    // would become a huge offset.
    if (layout.gap < 0 || layout.margin < 0 || layout.columns < 0 || layout.width < 0) {
        setError(error, "the gap, margin, columns and width of a sheet cannot be negative");
        return std::nullopt;
    }
    // The sizes as they will appear on the sheet. An entry that is not positive stays in the list
    // as an empty size, keeping the indices in step with the input.
    std::vector<imageio::PixelSize> shown;
    for (const imageio::PixelSize& size : sizes)
        shown.push_back(!size.isPositive() ? imageio::PixelSize{}
                        : layout.width > 0
                            ? imageio::PixelSize{layout.width, scaledHeight(size, layout.width)}
                            : size);
    const auto count = size_t(std::count_if(shown.begin(), shown.end(),
                                            [](imageio::PixelSize s) { return s.isPositive(); }));
    if (count == 0) {
        setError(error, "no image to put on the sheet");
        return std::nullopt;
    }
    // Capped at the number of images shown, so 4 columns for 3 images act as 3. As count is at
    // least 1 here, columns is too, and the divisions below never divide by zero.
    const size_t columns = layout.columns > 0 ? std::min(size_t(layout.columns), count) : count;
    uint64_t cellHeight = 0;
    for (const imageio::PixelSize& size : shown)
        cellHeight = std::max<uint64_t>(cellHeight, uint64_t(size.height));
    if (captioned) cellHeight += ContactSheet::kCaptionHeight;
    // Rounds up, so a part-filled last row counts: 5 images in 2 columns give (5 + 1) / 2 = 3
    // rows.
    const uint64_t rows = (count + columns - 1) / columns;

    Plan result;
    // `placed` counts the images shown, not the entries seen, so a skipped one leaves no hole in
    // the grid.
    uint64_t width = 0, x = uint64_t(layout.margin), placed = 0;
    for (const imageio::PixelSize& size : shown) {
        if (!size.isPositive()) {
            result.cells.push_back({});
            continue;
        }
        if (placed % columns == 0) x = uint64_t(layout.margin);
        // The division comes first and drops the remainder, giving the row's index: with 2
        // columns, the image at placed = 3 is in row 1, one cell height and one gap below the
        // margin.
        const uint64_t y = uint64_t(layout.margin) + placed / columns * (cellHeight + layout.gap);
        // Clamped for the record only: a sheet that large is refused below.
        result.cells.push_back({int(std::min<uint64_t>(x, INT32_MAX)),
                                int(std::min<uint64_t>(y, INT32_MAX)), size.width, size.height});
        // The widest row sets the sheet's width. With margin 10, gap 16 and two images 100 wide,
        // the second starts at 126 and the width becomes 126 + 100 + 10 = 236. The trailing gap
        // added to x next is never counted, because the width is taken before it.
        width = std::max(width, x + uint64_t(size.width) + uint64_t(layout.margin));
        x += uint64_t(size.width) + uint64_t(layout.gap);
        ++placed;
    }
    const uint64_t height =
        2 * uint64_t(layout.margin) + rows * cellHeight + (rows - 1) * uint64_t(layout.gap);
    // Each side is bounded before the product is formed, so the 64-bit multiplication cannot wrap
    // and slip under the limit.
    if (width > uint64_t(INT32_MAX) || height > uint64_t(INT32_MAX) ||
        width * height > imageio::kMaxPixelCount) {
        setError(error, "the sheet would be too large (" + std::to_string(width) + "x" +
                            std::to_string(height) + " pixels, at most " +
                            std::to_string(imageio::kMaxPixelCount) + ")");
        return std::nullopt;
    }
    result.sheet = {int(width), int(height)};
    return result;
}

// Paints `image` scaled to the cell's width (the same scale both ways) at the cell's corner, with
// Cairo's good filter, over what is there.
void paintScaled(cairo_t* cr, const imageio::PixelBuffer& image, const imageio::PixelRect& cell) {
    // Cairo only reads the source surface.
    detail::SurfaceHandle source = detail::surfaceOver(const_cast<imageio::PixelBuffer&>(image));
    cairo_save(cr);
    // The translation and scale must precede cairo_set_source_surface, since Cairo fixes a
    // source's position by the transformation in force when it is set.
    cairo_translate(cr, cell.x, cell.y);
    const double scale = double(cell.width) / image.width();
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, source.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Paints without a clip: outside the source surface the pattern is transparent, so
    // neighbouring cells keep their pixels.
    cairo_paint(cr);
    cairo_restore(cr);
}

// `text` centred under `cell` in the caption band, shrunk to the cell's width when longer.
void paintCaption(cairo_t* cr, const std::string& text, const imageio::PixelRect& cell) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    const double width = cell.width;
    // Only ever shrinks: text 400 wide over a 200 wide cell is drawn at 0.5, text 100 wide stays
    // at 1 and starts 50 pixels in.
    const double scale = extents.width > width ? width / extents.width : 1;
    cairo_save(cr);
    // The baseline is 56 * 0.6 = 33.6 pixels below this image's own bottom edge, so under a
    // shorter image the caption sits higher than its neighbours' in the row.
    cairo_translate(cr, cell.x + (width - extents.width * scale) / 2,
                    cell.y + cell.height + ContactSheet::kCaptionHeight * 0.6);
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.97);
    // Cancels the gap between the text's origin and its first ink, because the centring above
    // measured the ink's width.
    cairo_move_to(cr, -extents.x_bearing, 0);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

} // namespace

std::optional<imageio::PixelBuffer>
ContactSheet::compose(std::span<const imageio::PixelBuffer* const> images, const Layout& layout,
                      std::span<const std::string> captions, std::string* error) {
    std::vector<imageio::PixelSize> sizes;
    for (const imageio::PixelBuffer* image : images)
        sizes.push_back(image ? image->size() : imageio::PixelSize{});
    const std::optional<Plan> where = plan(sizes, layout, !captions.empty(), error);
    if (!where) return std::nullopt;
    std::optional<imageio::PixelBuffer> sheet = imageio::PixelBuffer::allocate(where->sheet);
    if (!sheet) {
        setError(error, "out of memory for the sheet");
        return std::nullopt;
    }
    sheet->fill(layout.background);
    detail::SurfaceHandle surface;
    detail::ContextHandle cr;
    // The context exists exactly when something below needs it: paintScaled() runs when a width is
    // set, paintCaption() when there are captions. Otherwise both handles stay null.
    if (layout.width > 0 || !captions.empty()) {
        surface = detail::surfaceOver(*sheet);
        cr.reset(cairo_create(surface.get()));
        cairo_select_font_face(cr.get(), "Inter", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr.get(), kCaptionSize);
    }
    for (size_t i = 0; i < images.size(); ++i) {
        const imageio::PixelRect& cell = where->cells[i];
        if (!!cell.isEmpty()) continue;
        const imageio::PixelBuffer& image = *images[i];
        if (layout.width > 0) {
            paintScaled(cr.get(), image, cell);
        } else {
            // Goes row by row because the image occupies only part of each sheet row; a pixel is 4
            // bytes, hence the factor on x.
            for (int y = 0; y < image.height(); ++y)
                std::memcpy(sheet->row(cell.y + y) + size_t(cell.x) * 4, image.row(y),
                            size_t(image.width()) * 4);
        }
        // There may be fewer captions than images; the later images then keep an empty band.
        if (i < captions.size()) paintCaption(cr.get(), captions[i], cell);
    }
    // The context goes before its surface is finished, and both before the buffer is handed to the
    // caller, so that Cairo no longer refers to the pixels.
    cr.reset();
    if (surface) cairo_surface_finish(surface.get());
    return sheet;
}

bool ContactSheet::writePNG(const std::vector<std::string>& inputPaths,
                            const std::string& outputPath, const Layout& layout,
                            std::span<const std::string> captions, std::string* error) {
    // Every header first: a bad input or a sheet too large is refused before any decoding.
    std::vector<PngFile> files;
    std::vector<imageio::PixelSize> sizes;
    for (const std::string& path : inputPaths) {
        std::optional<PngFile> file = PngFile::open(path, error);
        if (!file) return false;
        sizes.push_back(file->size());
        files.push_back(std::move(*file));
    }
    if (!plan(sizes, layout, !captions.empty(), error)) return false;
    std::vector<imageio::PixelBuffer> images;
    images.reserve(files.size());
    for (const PngFile& file : files) {
        std::optional<imageio::PixelBuffer> image = file.decode(error);
        if (!image) return false;
        images.push_back(std::move(*image));
    }
    // Addresses are taken only once `images` is complete, as growing the vector could move its
    // elements.
    std::vector<const imageio::PixelBuffer*> pointers;
    for (const imageio::PixelBuffer& image : images)
        pointers.push_back(&image);
    std::optional<imageio::PixelBuffer> sheet = compose(pointers, layout, captions, error);
    return sheet && PngFile::write(*sheet, outputPath, error);
}

std::optional<imageio::PixelBuffer> ContactSheet::scaledToWidth(const imageio::PixelBuffer& image,
                                                                int width, uint32_t background) {
    if (width <= 0 || !image.size().isPositive()) return std::nullopt;
    // A cell at the origin with the full output size lets paintScaled() serve here as it does for
    // a sheet.
    const imageio::PixelRect cell{0, 0, width, scaledHeight(image.size(), width)};
    std::optional<imageio::PixelBuffer> out = imageio::PixelBuffer::allocate(cell.size());
    if (!out) return std::nullopt;
    out->fill(background);
    detail::SurfaceHandle surface = detail::surfaceOver(*out);
    detail::ContextHandle cr(cairo_create(surface.get()));
    paintScaled(cr.get(), image, cell);
    cr.reset();
    cairo_surface_finish(surface.get());
    return out;
}

} // namespace render
