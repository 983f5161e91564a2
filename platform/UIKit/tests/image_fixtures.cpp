/*
 * Builds small images in memory and edits their encoded bytes, so that tests can choose content,
 * file length, orientation and claimed size. Pixels start as four coloured quadrants or one solid
 * colour and go through a JPEG or PNG encoder. The patching functions work on a copy of already
 * encoded bytes and leave their input unchanged. Failures are recorded with ADD_FAILURE, which
 * does not stop the test, so the functions still return a value.
 */
#include "image_fixtures.h"

#include <ImageIO/JpegEncoder.h>

#include <gtest/gtest.h>
#include <spng.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace uikit::test {

// The split uses integer halves, so an odd side gives its extra pixel to the right or bottom:
// width 5 has columns 0-1 left and 2-4 right. A 1x1 image is entirely kBottomRight.
imageio::PixelBuffer quadrantPixels(int width, int height, uint32_t seed) {
    std::optional<imageio::PixelBuffer> pixels = imageio::PixelBuffer::allocate({width, height});
    if (!pixels) {
        ADD_FAILURE() << "could not allocate " << width << "x" << height;
        return std::move(*imageio::PixelBuffer::allocate({1, 1}));
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            pixels->setPixel(x, y,
                             bottom ? (right ? kBottomRight : kBottomLeft)
                                    : (right ? kTopRight : kTopLeft));
        }
    }
    // Seed 0 leaves the quadrants untouched. Otherwise the first row of the bottom half is
    // overwritten; the product wraps modulo 2^32 and the OR forces it opaque, so seed 1 gives
    // 0xff3779b1.
    if (seed) {
        const int y = height / 2;
        for (int x = 0; x < width; ++x)
            pixels->setPixel(x, y, 0xff000000 | (seed * 2654435761u));
    }
    // The buffer lives inside the optional, so returning it would not move it without the explicit
    // std::move.
    return std::move(*pixels);
}

Bytes jpegOf(int width, int height, uint32_t seed) {
    std::optional<Bytes> jpeg =
        imageio::JpegEncoder::encode(quadrantPixels(width, height, seed), 0.95);
    // A failed encode marks the test as failed and yields empty bytes.
    if (!jpeg) ADD_FAILURE() << "JPEG encoding failed";
    return jpeg.value_or(Bytes{});
}

Bytes solidJpegOf(int width, int height, uint32_t colour) {
    std::optional<imageio::PixelBuffer> pixels = imageio::PixelBuffer::allocate({width, height});
    if (!pixels) {
        ADD_FAILURE() << "could not allocate " << width << "x" << height;
        return {};
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels->setPixel(x, y, colour);
    std::optional<Bytes> jpeg = imageio::JpegEncoder::encode(*pixels, 0.95);
    if (!jpeg) ADD_FAILURE() << "JPEG encoding failed";
    return jpeg.value_or(Bytes{});
}

Bytes jpegPaddedTo(const Bytes& jpeg, size_t size) {
    // The added segment needs at least 4 bytes, two for the marker and two for its length, and at
    // most 65537, since the length field holds 16 bits. The lower bound is tested before the
    // subtraction, which would wrap if size were the smaller.
    if (jpeg.size() < 2 || size < jpeg.size() + 4 || size - jpeg.size() > 0xffff + 2) {
        ADD_FAILURE() << "cannot pad " << jpeg.size() << " bytes to " << size;
        return jpeg;
    }
    // Growing 1000 bytes to 1010 gives length 8: two length bytes and six filler bytes, plus the
    // two marker bytes, make the 10 added.
    const size_t length = size - jpeg.size() - 2; // the segment's length field counts itself
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), {0xff, 0xfe, uint8_t(length >> 8), uint8_t(length)});
    out.insert(out.end(), length - 2, uint8_t('.'));
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

Bytes pngOf(int width, int height, uint32_t seed) {
    const imageio::PixelBuffer pixels = quadrantPixels(width, height, seed);
    Bytes rgba;
    rgba.reserve(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Turns 0xAARRGGBB into R, G, B, A byte order with alpha fixed at 255: 0xffff0000
            // becomes ff 00 00 ff.
            const uint32_t p = pixels.pixel(x, y);
            rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255});
        }
    }
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    // Makes libspng collect the output in memory; spng_get_png_buffer below depends on this
    // option.
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = uint32_t(width);
    ihdr.height = uint32_t(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx, &ihdr);
    Bytes png;
    // Zero means success. SPNG_FMT_PNG says the input rows are already in the layout the header
    // declares, here 8-bit RGBA, and FINALIZE also writes the closing chunk.
    if (spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
        size_t length = 0;
        int error = 0;
        if (void* buffer = spng_get_png_buffer(ctx, &length, &error)) {
            const auto* begin = static_cast<const uint8_t*>(buffer);
            png.assign(begin, begin + length);
            // libspng hands ownership of the buffer to the caller, so it is freed once copied;
            // spng_ctx_free does not release it.
            free(buffer);
        }
    }
    spng_ctx_free(ctx);
    if (png.empty()) ADD_FAILURE() << "PNG encoding failed";
    return png;
}

Bytes withExifOrientation(const Bytes& jpeg, uint16_t orientation) {
    // "Exif\0\0", a little-endian TIFF header, IFD0 with one SHORT entry (0x0112) and no next
    // IFD.
    const Bytes payload = {
        'E',
        'x',
        'i',
        'f',
        0,
        0, //
        'I',
        'I',
        42,
        0,
        8,
        0,
        0,
        0, // TIFF header, IFD0 at offset 8
        1,
        0, // one entry
        0x12,
        0x01,
        3,
        0,
        1,
        0,
        0,
        0, // tag 0x0112, SHORT, count 1
        uint8_t(orientation),
        uint8_t(orientation >> 8),
        0,
        0, // value
        0,
        0,
        0,
        0, // no next IFD
    };
    // The length field counts its own two bytes: 32 bytes of payload give 34, written high byte
    // first although the TIFF data inside is little-endian.
    const size_t length = payload.size() + 2;
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), {0xff, 0xe1, uint8_t(length >> 8), uint8_t(length)});
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

Bytes jpegClaimingSize(const Bytes& jpeg, uint16_t width, uint16_t height) {
    Bytes out = jpeg;
    // Starts after the two-byte SOI and hops from segment to segment. The bound keeps the furthest
    // access, i + 8, inside the data.
    for (size_t i = 2; i + 9 < out.size();) {
        if (out[i] != 0xff) break;
        const uint8_t marker = out[i + 1];
        const size_t length = size_t(out[i + 2]) << 8 | out[i + 3];
        // In these frame headers the marker, length and one precision byte come first, so height
        // is at offset 5 and width at offset 7.
        if (marker == 0xc0 || marker == 0xc1 || marker == 0xc2) {
            out[i + 5] = uint8_t(height >> 8);
            out[i + 6] = uint8_t(height);
            out[i + 7] = uint8_t(width >> 8);
            out[i + 8] = uint8_t(width);
            return out;
        }
        // The length excludes the two marker bytes, hence the extra 2: a segment of length 16 at
        // offset 2 leads to offset 20.
        i += 2 + length;
    }
    ADD_FAILURE() << "no frame header found";
    return out;
}

Bytes pngClaimingSize(const Bytes& png, uint32_t width, uint32_t height) {
    Bytes out = png;
    // Signature (8), chunk length (4), "IHDR" (4), then width and height, big-endian.
    for (int i = 0; i < 4; ++i) {
        // Most significant byte first: 100000 is written as 00 01 86 a0. The input must reach at
        // least through byte 23.
        out[16 + i] = uint8_t(width >> (24 - 8 * i));
        out[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    return out;
}

// Alpha is compared like the colour channels, and a difference equal to the tolerance still
// passes.
bool nearColour(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = int((a >> shift) & 0xff), cb = int((b >> shift) & 0xff);
        if (std::abs(ca - cb) > tolerance) return false;
    }
    return true;
}

} // namespace uikit::test
