#include "RoadPictures.h"

#include "SimError.h"

#include <Foundation/AtomicFile.h>
#include <Foundation/FileDescriptor.h>

#include <ImageIO/PngEncoder.h>
#include <render/PngFile.h>

#include <cairo.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace lumsim {

namespace {

constexpr int kGap = 24;
constexpr int kCaptionHeight = 56;
constexpr double kCaptionSize = 22;
constexpr uint32_t kBackground = 0xFF1C1C1E;

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

Surface surfaceOf(imageio::PixelBuffer& pixels) {
    return Surface(cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32,
                                                       pixels.width(), pixels.height(),
                                                       pixels.stride()),
                   cairo_surface_destroy);
}

imageio::PixelBuffer allocate(int width, int height) {
    std::optional<imageio::PixelBuffer> buffer = imageio::PixelBuffer::allocate({width, height});
    if (!buffer)
        throw SimError("a picture of " + std::to_string(width) + "x" + std::to_string(height) +
                       " pixels is too large");
    buffer->fill(kBackground);
    return std::move(*buffer);
}

imageio::PixelBuffer readImage(const fs::path& path) {
    std::string error;
    std::optional<imageio::PixelBuffer> image = render::PngFile::read(path.string(), &error);
    if (!image) throw SimError(error);
    return std::move(*image);
}

int scaledHeight(const imageio::PixelBuffer& image, int width) {
    return std::max(1, int(std::lround(double(image.height()) * width / image.width())));
}

// Paints `image` scaled to `width` with its top-left corner at (x, y).
void paintScaled(cairo_t* cr, imageio::PixelBuffer& image, double x, double y, int width) {
    Surface source = surfaceOf(image);
    const double scale = double(width) / image.width();
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, source.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

void write(const imageio::PixelBuffer& pixels, const fs::path& output) {
    std::string error;
    if (!render::PngFile::write(pixels, output.string(), &error)) throw SimError(error);
}

// One PNG chunk: length, type, data, CRC of type and data.
void appendChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    auto be32 = [&out](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(uint8_t(v >> shift));
    };
    be32(uint32_t(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    be32(uint32_t(crc32(0, out.data() + typeAt, uInt(out.size() - typeAt))));
}

void putBE32(std::vector<uint8_t>& data, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        data.push_back(uint8_t(v >> shift));
}

void putBE16(std::vector<uint8_t>& data, uint16_t v) {
    data.push_back(uint8_t(v >> 8));
    data.push_back(uint8_t(v));
}

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

// The chunks of a PNG that PngEncoder made.
std::vector<Chunk> chunksOf(const std::vector<uint8_t>& png) {
    std::vector<Chunk> chunks;
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 |
                                uint32_t(png[at + 2]) << 8 | png[at + 3];
        if (at + 12 + length > png.size()) break;
        Chunk chunk{std::string(reinterpret_cast<const char*>(&png[at + 4]), 4), {}};
        chunk.data.assign(png.begin() + long(at + 8), png.begin() + long(at + 8 + length));
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    return chunks;
}

} // namespace

std::vector<RoadPictures::Entry> RoadPictures::readList(const fs::path& list) {
    std::ifstream in(list);
    if (!in) throw SimError("cannot read " + list.string(), SimError::kUsage);
    std::vector<Entry> entries;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0)
            throw SimError(list.string() + ":" + std::to_string(number) + ": wants IMAGE<TAB>TEXT",
                           SimError::kUsage);
        entries.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    if (entries.empty()) throw SimError(list.string() + " lists no image", SimError::kUsage);
    return entries;
}

void RoadPictures::writeSheet(const std::vector<Entry>& entries, int columns, int width,
                              const fs::path& output) {
    std::vector<imageio::PixelBuffer> images;
    int cellHeight = 0;
    for (const Entry& entry : entries) {
        images.push_back(readImage(entry.image));
        cellHeight = std::max(cellHeight, scaledHeight(images.back(), width) + kCaptionHeight);
    }
    columns = std::clamp(columns, 1, int(images.size()));
    const int rows = (int(images.size()) + columns - 1) / columns;
    imageio::PixelBuffer sheet =
        allocate(kGap + columns * (width + kGap), kGap + rows * (cellHeight + kGap));
    Surface surface = surfaceOf(sheet);
    Context cr(cairo_create(surface.get()), cairo_destroy);
    cairo_select_font_face(cr.get(), "Inter", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr.get(), kCaptionSize);
    for (size_t i = 0; i < images.size(); ++i) {
        const double x = kGap + double(i % size_t(columns)) * (width + kGap);
        const double y = kGap + double(i / size_t(columns)) * (cellHeight + kGap);
        paintScaled(cr.get(), images[i], x, y, width);
        const std::string caption = std::to_string(i + 1) + ". " + entries[i].text;
        cairo_text_extents_t extents;
        cairo_text_extents(cr.get(), caption.c_str(), &extents);
        const double scale = extents.width > width ? width / extents.width : 1;
        cairo_save(cr.get());
        cairo_translate(cr.get(), x + (width - extents.width * scale) / 2,
                        y + scaledHeight(images[i], width) + kCaptionHeight * 0.6);
        cairo_scale(cr.get(), scale, scale);
        cairo_set_source_rgb(cr.get(), 0.95, 0.95, 0.97);
        cairo_move_to(cr.get(), -extents.x_bearing, 0);
        cairo_show_text(cr.get(), caption.c_str());
        cairo_restore(cr.get());
    }
    cr.reset();
    surface.reset();
    write(sheet, output);
}

void RoadPictures::writeAnimation(const std::vector<Entry>& entries, int width,
                                  const fs::path& output) {
    std::vector<uint8_t> apng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    uint32_t sequence = 0;
    int frameHeight = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        double seconds = 0;
        const std::string& text = entries[i].text;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (ec != std::errc() || end != text.data() + text.size() || !(seconds > 0))
            throw SimError("a frame's time must be a positive number of seconds, not '" + text +
                               "' (" + entries[i].image.string() + ")",
                           SimError::kUsage);

        imageio::PixelBuffer image = readImage(entries[i].image);
        if (i == 0) frameHeight = scaledHeight(image, width);
        imageio::PixelBuffer frame = allocate(width, frameHeight);
        {
            Surface surface = surfaceOf(frame);
            Context cr(cairo_create(surface.get()), cairo_destroy);
            paintScaled(cr.get(), image, 0, 0, width);
        }
        std::optional<std::vector<uint8_t>> png =
            imageio::PngEncoder::encode(frame, imageio::PngEncoder::kDefaultZlibLevel);
        if (!png) throw SimError("cannot encode a frame of " + entries[i].image.string());
        std::vector<Chunk> chunks = chunksOf(*png);

        if (i == 0) {
            for (const Chunk& chunk : chunks)
                if (chunk.type == "IHDR") appendChunk(apng, "IHDR", chunk.data);
            std::vector<uint8_t> control;
            putBE32(control, uint32_t(entries.size()));
            putBE32(control, 0); // loop for ever
            appendChunk(apng, "acTL", control);
        }
        // Delays in hundredths of a second, as viewers keep them.
        std::vector<uint8_t> frameControl;
        putBE32(frameControl, sequence++);
        putBE32(frameControl, uint32_t(width));
        putBE32(frameControl, uint32_t(frameHeight));
        putBE32(frameControl, 0);
        putBE32(frameControl, 0);
        putBE16(frameControl, uint16_t(std::clamp(std::lround(seconds * 100), 1L, 65535L)));
        putBE16(frameControl, 100);
        frameControl.push_back(0); // dispose: none
        frameControl.push_back(0); // blend: source
        appendChunk(apng, "fcTL", frameControl);
        for (const Chunk& chunk : chunks) {
            if (chunk.type != "IDAT") continue;
            if (i == 0) {
                appendChunk(apng, "IDAT", chunk.data);
            } else {
                std::vector<uint8_t> data;
                putBE32(data, sequence++);
                data.insert(data.end(), chunk.data.begin(), chunk.data.end());
                appendChunk(apng, "fdAT", data);
            }
        }
    }
    appendChunk(apng, "IEND", {});

    const fs::path absolute = fs::absolute(output);
    const auto directory =
        foundation::FileDescriptor::open(absolute.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (!directory ||
        !foundation::AtomicFile::replace(directory.get(), absolute.filename().string(), apng))
        throw SimError("cannot write " + output.string() + ": " + std::strerror(errno));
}

} // namespace lumsim
