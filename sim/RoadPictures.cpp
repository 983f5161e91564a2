/*
 * Turns a list of images with a text each into one picture: a captioned contact sheet or an
 * animated PNG. The same entry text serves both, as the caption in the sheet and as the frame's
 * time in seconds in the animation. The animation is built by encoding each frame as an ordinary
 * PNG, taking that apart into chunks and putting the image data back together under animation
 * chunks. It is assembled in memory and reaches the disk only after the last frame, so a bad entry
 * leaves the output file untouched.
 */
#include "RoadPictures.h"

#include "SimError.h"

#include <Foundation/AtomicFile.h>
#include <Foundation/FileDescriptor.h>

#include <ImageIO/BigEndian.h>
#include <ImageIO/PngEncoder.h>
#include <render/ContactSheet.h>
#include <render/PngFile.h>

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
constexpr uint32_t kBackground = 0xFF1C1C1E;

imageio::PixelBuffer readImage(const fs::path& path) {
    std::string error;
    std::optional<imageio::PixelBuffer> image = render::PngFile::read(path.string(), &error);
    if (!image) throw SimError(error);
    return std::move(*image);
}

// `frame` cut or filled with the background to `height` rows.
imageio::PixelBuffer fitted(const imageio::PixelBuffer& frame, int height) {
    std::optional<imageio::PixelBuffer> out =
        imageio::PixelBuffer::allocate({frame.width(), height});
    if (!out)
        throw SimError("a frame of " + std::to_string(frame.width()) + "x" +
                       std::to_string(height) + " pixels is too large");
    out->fill(kBackground);
    // Copies the rows both pictures have, at 4 bytes a pixel; the widths are equal because the new
    // buffer takes the frame's. Rows past the frame's end keep the background from the fill.
    for (int y = 0; y < std::min(height, frame.height()); ++y)
        std::memcpy(out->row(y), frame.row(y), size_t(frame.width()) * 4);
    return std::move(*out);
}

// One PNG chunk: length, type, data, CRC of type and data.
void appendChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    // The length counts the data alone, while the CRC also covers the type, so typeAt remembers
    // where the type begins. An empty chunk is therefore 12 bytes: length 0, type and CRC.
    imageio::BigEndian::append32(out, uint32_t(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    imageio::BigEndian::append32(
        out, uint32_t(crc32(0, out.data() + typeAt, uInt(out.size() - typeAt))));
}

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

// The chunks of a PNG that PngEncoder made.
std::vector<Chunk> chunksOf(const std::vector<uint8_t>& png) {
    std::vector<Chunk> chunks;
    // Skips the 8-byte PNG signature.
    size_t at = 8;
    // 12 is what a chunk takes besides its data: 4 bytes each of length, type and CRC. An IHDR
    // with 13 bytes of data at offset 8 thus puts the next chunk at 33. The CRC is not kept,
    // because appendChunk computes a new one.
    while (at + 12 <= png.size()) {
        const uint32_t length = imageio::BigEndian::read32(png, at);
        // A length that runs past the end stops the walk before any data is copied; the chunks
        // found so far are returned.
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
        // Blank lines are counted too, so the number in an error matches the line in an editor.
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        // getline removes only the newline, so a list with CRLF endings would otherwise carry the
        // carriage return into the text, where it would spoil a frame's time.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The first tab splits the line; later tabs stay in the text. The text may be empty here,
        // though writeAnimation then refuses it as a time.
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0)
            throw SimError(list.string() + ":" + std::to_string(number) + ": wants IMAGE<TAB>TEXT",
                           SimError::kUsage);
        entries.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    // The animation takes its header and height from the first entry, so a list without one is
    // refused here.
    if (entries.empty()) throw SimError(list.string() + " lists no image", SimError::kUsage);
    return entries;
}

void RoadPictures::writeSheet(const std::vector<Entry>& entries, int columns, int width,
                              const fs::path& output) {
    std::vector<std::string> images, captions;
    for (const Entry& entry : entries) {
        images.push_back(entry.image.string());
        // captions.size() is read before the push, so the numbering starts at 1 and follows the
        // order of the list.
        captions.push_back(std::to_string(captions.size() + 1) + ". " + entry.text);
    }
    const render::ContactSheet::Layout layout{.columns = std::max(columns, 1),
                                              .width = width,
                                              .gap = kGap,
                                              .margin = kGap,
                                              .background = kBackground};
    std::string error;
    if (!render::ContactSheet::writePNG(images, output.string(), layout, captions, &error))
        throw SimError(error);
}

void RoadPictures::writeAnimation(const std::vector<Entry>& entries, int width,
                                  const fs::path& output) {
    std::vector<uint8_t> apng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // One counter runs through the fcTL and fdAT chunks together, in file order. With three frames
    // of one IDAT each: fcTL 0, IDAT, fcTL 1, fdAT 2, fcTL 3, fdAT 4. A gap or repeat makes the
    // animation invalid.
    uint32_t sequence = 0;
    int frameHeight = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        double seconds = 0;
        const std::string& text = entries[i].text;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        // The number must fill the whole text, so "1.5s" is refused. Writing the test as !(seconds
        // > 0) refuses NaN as well as zero and negative times.
        if (ec != std::errc() || end != text.data() + text.size() || !(seconds > 0))
            throw SimError("a frame's time must be a positive number of seconds, not '" + text +
                               "' (" + entries[i].image.string() + ")",
                           SimError::kUsage);

        std::optional<imageio::PixelBuffer> frame =
            render::ContactSheet::scaledToWidth(readImage(entries[i].image), width, kBackground);
        if (!frame) throw SimError("cannot scale " + entries[i].image.string());
        if (i == 0) frameHeight = frame->height();
        // Every frame is the first one's size: a taller one is cut, a shorter one filled.
        if (frame->height() != frameHeight) frame = fitted(*frame, frameHeight);
        std::optional<std::vector<uint8_t>> png =
            imageio::PngEncoder::encode(*frame, imageio::PngEncoder::kDefaultZlibLevel);
        if (!png) throw SimError("cannot encode a frame of " + entries[i].image.string());
        std::vector<Chunk> chunks = chunksOf(*png);

        if (i == 0) {
            // One IHDR serves the whole file: the later frames' own are dropped, and their data is
            // decoded with the size and pixel format given here.
            for (const Chunk& chunk : chunks)
                if (chunk.type == "IHDR") appendChunk(apng, "IHDR", chunk.data);
            // acTL carries the frame count and the number of loops, and must come before the first
            // IDAT to mark the file as animated.
            std::vector<uint8_t> control;
            imageio::BigEndian::append32(control, uint32_t(entries.size()));
            imageio::BigEndian::append32(control, 0); // loop for ever
            appendChunk(apng, "acTL", control);
        }
        // Delays in hundredths of a second, as viewers keep them.
        std::vector<uint8_t> frameControl;
        imageio::BigEndian::append32(frameControl, sequence++);
        // Each frame covers the full canvas at offset 0, 0, which is why the frames were brought
        // to one width and height above.
        imageio::BigEndian::append32(frameControl, uint32_t(width));
        imageio::BigEndian::append32(frameControl, uint32_t(frameHeight));
        imageio::BigEndian::append32(frameControl, 0);
        imageio::BigEndian::append32(frameControl, 0);
        // The delay is this value over the 100 written next: 2.5 seconds gives 250/100. A time
        // that rounds to 0, such as 0.001, becomes 1, and the 16-bit field tops out at 655.35
        // seconds.
        imageio::BigEndian::append16(frameControl,
                                     uint16_t(std::clamp(std::lround(seconds * 100), 1L, 65535L)));
        imageio::BigEndian::append16(frameControl, 100);
        // As a frame replaces every pixel, nothing of the previous one has to be cleared or
        // blended.
        frameControl.push_back(0); // dispose: none
        frameControl.push_back(0); // blend: source
        appendChunk(apng, "fcTL", frameControl);
        for (const Chunk& chunk : chunks) {
            // Drops each frame's own IHDR, IEND and other chunks; these belong once to the file,
            // not to a frame.
            if (chunk.type != "IDAT") continue;
            if (i == 0) {
                // The first frame stays in plain IDAT chunks, so a viewer that knows no animation
                // shows it as a still picture.
                appendChunk(apng, "IDAT", chunk.data);
            } else {
                // An fdAT chunk is an IDAT's data with a sequence number in front. A frame split
                // over several IDATs becomes as many fdATs, each with its own number.
                std::vector<uint8_t> data;
                imageio::BigEndian::append32(data, sequence++);
                data.insert(data.end(), chunk.data.begin(), chunk.data.end());
                appendChunk(apng, "fdAT", data);
            }
        }
    }
    appendChunk(apng, "IEND", {});

    // Made absolute so that a bare file name still has a parent folder to open; the replacement
    // works from that folder's descriptor and the name within it.
    const fs::path absolute = fs::absolute(output);
    const auto directory =
        foundation::FileDescriptor::open(absolute.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (!directory ||
        !foundation::AtomicFile::replace(directory.get(), absolute.filename().string(), apng))
        throw SimError("cannot write " + output.string() + ": " + std::strerror(errno));
}

} // namespace lumsim
