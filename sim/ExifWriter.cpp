/*
 * Builds an EXIF segment byte by byte and splices it into a copy of a JPEG. withOrientation checks
 * its input, gets the segment from orientationSegment and copies the image around it. The put
 * helpers append integers high byte first, which is the order that the "MM" mark announces.
 */
#include "ExifWriter.h"

namespace lumsim {

namespace {

void put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

// High half first: 8 becomes 00 00 00 08.
void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, uint16_t(value >> 16));
    put16(out, uint16_t(value));
}

} // namespace

std::vector<uint8_t> ExifWriter::orientationSegment(uint16_t orientation) {
    std::vector<uint8_t> tiff;
    tiff.insert(tiff.end(), {'M', 'M'});
    put16(tiff, 42);
    put32(tiff, 8); // IFD0 follows the header
    put16(tiff, 1); // one entry
    put16(tiff, 0x0112);
    put16(tiff, 3); // SHORT
    put32(tiff, 1); // one value, held left-justified in the 4-byte value field
    // Orientation 6 gives 00 06, and the next two zero bytes fill the field.
    put16(tiff, orientation);
    put16(tiff, 0);
    put32(tiff, 0); // no further IFD

    static constexpr uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    // The TIFF part has 26 bytes (header 8, count 2, entry 12, next offset 4), so the length is 2
    // + 6 + 26 = 34, written 00 22.
    std::vector<uint8_t> segment = {0xFF, 0xE1};
    // The length counts itself but not the marker.
    put16(segment, uint16_t(2 + sizeof kExifHeader + tiff.size()));
    segment.insert(segment.end(), std::begin(kExifHeader), std::end(kExifHeader));
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    return segment;
}

std::optional<std::vector<uint8_t>> ExifWriter::withOrientation(std::span<const uint8_t> jpeg,
                                                                int orientation) {
    // The size is tested first, so both marker bytes exist when they are read.
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8 || orientation < 1 || orientation > 8)
        return std::nullopt;
    std::vector<uint8_t> segment = orientationSegment(uint16_t(orientation));
    std::vector<uint8_t> out;
    out.reserve(jpeg.size() + segment.size());
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

} // namespace lumsim
