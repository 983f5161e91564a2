/*
 * Recognises a JPEG, PNG or HEIF image by its leading bytes and extracts its format, stored size
 * and, for JPEG, its orientation. claimedFormat picks the format, then read hands the same bytes
 * to the parser for it, so the parsers rely on the signature having matched already. A header is
 * returned only after passing checked(), which applies the pixel budget. The JPEG walk ends at the
 * first frame header, so an EXIF block counts only if it comes earlier. Nothing is kept between
 * calls.
 */
#include <ImageIO/ImageHeader.h>

#include <ImageIO/BigEndian.h>

#include "HeifDecoder.h"

#include <algorithm>
#include <array>

namespace imageio {
namespace {

using Bytes = std::span<const uint8_t>;

bool startsWith(Bytes b, std::span<const uint8_t> prefix) {
    return b.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin());
}

// The readers set no bounds of their own on the pixel count, so a new one must return through here
// too.
std::optional<ImageHeader> checked(ImageHeader header) {
    if (!header.size().isWithinBudget()) return std::nullopt;
    return header;
}

// A TIFF structure (the body of an EXIF block) in either byte order. Every read is checked
// against the block, in 64-bit arithmetic so that offsets near 4 GiB cannot wrap.
class TiffReader {
public:
    // Keeps a view, not a copy. Call readByteOrder before u16 or u32, which otherwise assume
    // big-endian.
    explicit TiffReader(Bytes tiff) : _tiff(tiff) {}

    bool readByteOrder() {
        if (_tiff.size() < 8) return false;
        if (_tiff[0] == 'I' && _tiff[1] == 'I') {
            _little = true;
        } else if (_tiff[0] == 'M' && _tiff[1] == 'M') {
            _little = false;
        } else {
            return false;
        }
        // The magic is read in the order just chosen, so it confirms the two letters: after "II"
        // the bytes must be 2A 00, after "MM" 00 2A.
        uint16_t magic = 0;
        return u16(2, magic) && magic == 42;
    }

    bool holds(uint64_t end) const { return end <= _tiff.size(); }

    bool u16(uint64_t at, uint16_t& out) const {
        if (at + 2 > _tiff.size()) return false;
        out = _little ? uint16_t(_tiff[at] | _tiff[at + 1] << 8) : BigEndian::read16(_tiff, at);
        return true;
    }

    bool u32(uint64_t at, uint32_t& out) const {
        if (at + 4 > _tiff.size()) return false;
        // Bytes are widened to unsigned before shifting, since a top byte of 0x80 or more does not
        // fit a signed int after the shift by 24.
        out = _little ? uint32_t(_tiff[at]) | uint32_t(_tiff[at + 1]) << 8 |
                            uint32_t(_tiff[at + 2]) << 16 | uint32_t(_tiff[at + 3]) << 24
                      : BigEndian::read32(_tiff, at);
        return true;
    }

private:
    Bytes _tiff;
    bool _little = false;
};

// Orientation from IFD0 of an EXIF block's TIFF body; 1 for anything missing or malformed.
int exifOrientation(Bytes tiff) {
    constexpr uint16_t kOrientationTag = 0x0112;
    constexpr uint16_t kTypeShort = 3;
    TiffReader reader(tiff);
    uint32_t ifd = 0;
    uint16_t count = 0;
    // The order matters: the byte order governs both reads after it, and the directory offset at
    // byte 4 locates the entry count. Offsets count from the start of the TIFF body.
    if (!reader.readByteOrder() || !reader.u32(4, ifd) || !reader.u16(ifd, count)) return 1;
    // A directory that claims more entries than the block holds is damaged as a whole.
    if (!reader.holds(uint64_t(ifd) + 2 + 12 * uint64_t(count))) return 1;
    for (uint64_t i = 0; i < count; ++i) {
        // Entries are 12 bytes after the two-byte count: with the directory at 8, entry 0 is at 10
        // and entry 1 at 22.
        const uint64_t entry = uint64_t(ifd) + 2 + 12 * i;
        uint16_t tag = 0, type = 0, value = 0;
        uint32_t valueCount = 0;
        if (!reader.u16(entry, tag) || !reader.u16(entry + 2, type) ||
            !reader.u32(entry + 4, valueCount) || !reader.u16(entry + 8, value)) {
            return 1;
        }
        if (tag != kOrientationTag) continue;
        // A single SHORT sits in the first two bytes of the value field in either byte order, so
        // the read at entry + 8 is right for it. The first orientation entry decides, even when
        // malformed.
        if (type != kTypeShort || valueCount != 1 || value < 1 || value > 8) return 1;
        return value;
    }
    return 1;
}

// C4, C8 and CC lie in the frame range but do not start a frame: Huffman tables, a reserved code
// and arithmetic conditioning.
bool isFrameMarker(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Baseline, extended and progressive, Huffman or arithmetic: what libjpeg-turbo decodes.
bool isDecodableFrame(uint8_t marker) {
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
}

std::optional<ImageHeader> readJpeg(Bytes b) {
    static constexpr std::array<uint8_t, 6> kExif = {'E', 'x', 'i', 'f', 0, 0};
    ImageHeader header;
    header.format = ImageFormat::Jpeg;
    bool sawExif = false;
    // Steps over the SOI marker that claimedFormat matched.
    size_t pos = 2;
    for (;;) {
        if (pos >= b.size() || b[pos] != 0xFF) return std::nullopt;
        while (pos < b.size() && b[pos] == 0xFF)
            ++pos; // fill bytes
        if (pos >= b.size()) return std::nullopt;
        const uint8_t marker = b[pos++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue; // no length
        // A scan, an end or a second start before any frame header: not a usable image.
        if (marker == 0x00 || marker == 0xD8 || marker == 0xD9 || marker == 0xDA) {
            return std::nullopt;
        }
        if (b.size() - pos < 2) return std::nullopt;
        const size_t length = BigEndian::read16(b, pos);
        // The length includes its own two bytes; a smaller value would make length - 2 wrap
        // around.
        if (length < 2 || b.size() - pos < length) return std::nullopt;
        const Bytes body = b.subspan(pos + 2, length - 2);
        // An APP1 block of another kind, such as XMP, leaves sawExif unset, so a later EXIF block
        // still counts.
        if (marker == 0xE1 && !sawExif && startsWith(body, kExif)) {
            // Only the first EXIF block counts, as on the device.
            sawExif = true;
            header.orientation = exifOrientation(body.subspan(kExif.size()));
        } else if (isFrameMarker(marker)) {
            if (!isDecodableFrame(marker) || body.size() < 6) return std::nullopt;
            const uint8_t precision = body[0];
            const uint8_t components = body[5];
            // Six fixed bytes are followed by three per component, so a three-component frame
            // needs at least 15.
            if (precision != 8 || (components != 1 && components != 3 && components != 4) ||
                body.size() < 6 + 3 * size_t(components)) {
                return std::nullopt;
            }
            header.height = BigEndian::read16(body, 1);
            header.width = BigEndian::read16(body, 3);
            return checked(header);
        }
        pos += length;
    }
}

bool isValidPngDepth(uint8_t colorType, uint8_t depth) {
    switch (colorType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

std::optional<ImageHeader> readPng(Bytes b) {
    static constexpr std::array<uint8_t, 4> kIhdr = {'I', 'H', 'D', 'R'};
    // Signature, then IHDR: length, type, 13 bytes of data and its CRC.
    constexpr size_t kIhdrEnd = 8 + 4 + 4 + 13 + 4;
    // The size test comes first because the reads up to byte 28 depend on it. The CRC must be
    // present but is not compared here.
    if (b.size() < kIhdrEnd || BigEndian::read32(b, 8) != 13 || !startsWith(b.subspan(12), kIhdr)) {
        return std::nullopt;
    }
    const uint32_t width = BigEndian::read32(b, 16);
    const uint32_t height = BigEndian::read32(b, 20);
    const uint8_t depth = b[24], colorType = b[25];
    const uint8_t compression = b[26], filter = b[27], interlace = b[28];
    // The side limit is PNG's own and keeps the casts to int below from overflowing.
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || !isValidPngDepth(colorType, depth) ||
        compression != 0 || filter != 0 || interlace > 1) {
        return std::nullopt;
    }
    ImageHeader header;
    header.format = ImageFormat::Png;
    header.width = int(width);
    header.height = int(height);
    return checked(header);
}

} // namespace

std::optional<ImageFormat> ImageHeader::claimedFormat(std::span<const uint8_t> bytes) {
    static constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P',  'N',  'G',
                                                             '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return ImageFormat::Jpeg;
    if (startsWith(bytes, kPngSignature)) return ImageFormat::Png;
    if (HeifDecoder::looksLikeHeif(bytes)) return ImageFormat::Heic;
    return std::nullopt;
}

std::optional<ImageHeader> ImageHeader::read(std::span<const uint8_t> bytes) {
    const std::optional<ImageFormat> format = claimedFormat(bytes);
    if (!format) return std::nullopt;
    switch (*format) {
    case ImageFormat::Jpeg:
        return readJpeg(bytes);
    case ImageFormat::Png:
        return readPng(bytes);
    case ImageFormat::Heic:
        if (std::optional<ImageHeader> heif = HeifDecoder::readHeader(bytes)) return checked(*heif);
        return std::nullopt;
    }
    return std::nullopt;
}

PixelSize ImageHeader::uprightSize() const {
    // Orientations 5 to 8 include a quarter turn: 4000x3000 stored with orientation 6 is shown as
    // 3000x4000.
    if (orientation >= 5 && orientation <= 8) return {height, width};
    return {width, height};
}

} // namespace imageio
