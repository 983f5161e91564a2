/*
 * Builds inputs for the image tests: raw pixels, encoded JPEG and PNG files, EXIF blocks, and
 * offsets found by walking a JPEG's segments. Metadata is made by tiffWithOrientation, wrapped by
 * exifPayload and spliced into an encoded file by withApp1. encodeJpeg and encodePng report
 * failures through EXPECT, as functions that return a value cannot use ASSERT. cstdio comes ahead
 * of jpeglib.h because that header uses FILE and size_t without including them.
 */
#include "TestImages.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <gtest/gtest.h>
#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace imageio::test {

Bytes rgbImage(int width, int height, const std::function<Rgb(int x, int y)>& colour) {
    Bytes out;
    out.reserve(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            out.insert(out.end(), c.begin(), c.end());
        }
    }
    return out;
}

Bytes gradientRgb(int width, int height) {
    return rgbImage(width, height, [&](int x, int y) {
        // max(1, ...) avoids a division by zero for an image one pixel wide or high. Blue falls
        // from 255 at the first corner to 128 at the last.
        return Rgb{uint8_t(255 * x / std::max(1, width - 1)),
                   uint8_t(255 * y / std::max(1, height - 1)),
                   uint8_t(255 - 127 * (x + y) / std::max(1, width + height - 2))};
    });
}

Bytes quadrantsRgb(int width, int height) {
    return rgbImage(width, height, [&](int x, int y) {
        const bool right = x >= width / 2, bottom = y >= height / 2;
        if (!right && !bottom) return Rgb{255, 0, 0};
        if (right && !bottom) return Rgb{0, 255, 0};
        if (!right) return Rgb{0, 0, 255};
        return Rgb{255, 255, 255};
    });
}

Bytes encodeJpeg(const Bytes& rgb, int width, int height, JpegOptions options) {
    tjhandle handle = tjInitCompress();
    EXPECT_NE(handle, nullptr);
    if (!handle) return {};
    Bytes grey;
    const unsigned char* source = rgb.data();
    int format = TJPF_RGB;
    int subsampling = options.subsampling;
    if (options.grey) {
        for (size_t i = 0; i < rgb.size(); i += 3)
            grey.push_back(rgb[i]);
        source = grey.data();
        format = TJPF_GRAY;
        subsampling = TJSAMP_GRAY;
    }
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int flags = options.progressive ? TJFLAG_PROGRESSIVE : 0;
    // Pitch 0 means rows without padding. With out null TurboJPEG allocates the buffer, which is
    // why tjFree and not free releases it below, after the bytes are copied.
    const int status = tjCompress2(handle, source, width, 0, height, format, &out, &size,
                                   subsampling, options.quality, flags);
    EXPECT_EQ(status, 0) << tjGetErrorStr2(handle);
    Bytes result;
    if (status == 0) result.assign(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return result;
}

Bytes encodeCmykJpeg(int width, int height, Cmyk stored, bool adobe, bool ycck) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    // Must be set before jpeg_create_compress, which reports errors through it. The standard
    // handler ends the process on a fatal error, so no status is checked here.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    // jpeg_set_defaults picks a colour space from in_color_space and this call replaces it. It
    // also sets write_Adobe_marker, so the caller's choice has to be assigned afterwards.
    jpeg_set_colorspace(&cinfo, ycck ? JCS_YCCK : JCS_CMYK);
    cinfo.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    Bytes row(size_t(width) * 4);
    for (int x = 0; x < width; ++x)
        std::copy(stored.begin(), stored.end(), row.begin() + ptrdiff_t(x) * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // out and size are final only once jpeg_finish_compress has flushed the destination; libjpeg
    // got the memory from malloc, hence free.
    Bytes result(out, out + size);
    std::free(out);
    return result;
}

Bytes encodePng(const PngImage& image) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                            spng_ctx_free);
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = uint32_t(image.width);
    ihdr.height = uint32_t(image.height);
    ihdr.bit_depth = image.bitDepth;
    ihdr.color_type = image.colorType;
    EXPECT_EQ(spng_set_ihdr(ctx.get(), &ihdr), 0);
    if (!image.palette.empty()) {
        spng_plte plte{};
        plte.n_entries = uint32_t(image.palette.size());
        for (size_t i = 0; i < image.palette.size(); ++i) {
            plte.entries[i] = {image.palette[i][0], image.palette[i][1], image.palette[i][2], 0};
        }
        EXPECT_EQ(spng_set_plte(ctx.get(), &plte), 0);
    }
    if (!image.paletteAlpha.empty()) {
        spng_trns trns{};
        trns.n_type3_entries = uint32_t(image.paletteAlpha.size());
        std::memcpy(trns.type3_alpha, image.paletteAlpha.data(), image.paletteAlpha.size());
        EXPECT_EQ(spng_set_trns(ctx.get(), &trns), 0);
    }
    // SPNG_FMT_PNG takes the pixels in the bit depth and colour type set in ihdr, so the buffer
    // size has to match them.
    const int status = spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(),
                                         SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    EXPECT_EQ(status, 0) << spng_strerror(status);
    size_t size = 0;
    int error = 0;
    std::unique_ptr<uint8_t, decltype(&std::free)> png(
        static_cast<uint8_t*>(spng_get_png_buffer(ctx.get(), &size, &error)), std::free);
    EXPECT_EQ(error, 0);
    if (!png) return {};
    return Bytes(png.get(), png.get() + size);
}

// Offsets in the result: byte order at 0, 42 at 2, IFD offset at 4, entry count at 8, Make entry
// at 10, orientation entry at 22, next-IFD offset at 34, text at 38, 44 bytes in all. The
// damaged-EXIF test patches bytes by these offsets, so a change of layout must be made there too.
// Entries are in ascending tag order, as TIFF requires.
Bytes tiffWithOrientation(bool bigEndian, uint16_t value, uint16_t type, uint32_t count) {
    Bytes t;
    const auto u16 = [&](uint16_t v) {
        if (bigEndian) {
            t.push_back(uint8_t(v >> 8));
            t.push_back(uint8_t(v));
        } else {
            t.push_back(uint8_t(v));
            t.push_back(uint8_t(v >> 8));
        }
    };
    const auto u32 = [&](uint32_t v) {
        if (bigEndian) {
            u16(uint16_t(v >> 16));
            u16(uint16_t(v));
        } else {
            u16(uint16_t(v));
            u16(uint16_t(v >> 16));
        }
    };
    t.push_back(bigEndian ? 'M' : 'I');
    t.push_back(bigEndian ? 'M' : 'I');
    u16(42);
    u32(8); // IFD0 right after the header
    u16(2);
    // Make, ASCII "Maker\0", stored after the IFD.
    const uint32_t makeOffset = 8 + 2 + 2 * 12 + 4;
    u16(0x010F);
    u16(2);
    u32(6);
    u32(makeOffset);
    // Orientation: a SHORT stored in the first two bytes of the value field.
    u16(0x0112);
    u16(type);
    u32(count);
    u16(value);
    u16(0);
    u32(0); // no IFD1
    // The explicit length 6 keeps the final NUL, which a plain string_view would drop.
    for (char c : std::string_view("Maker\0", 6))
        t.push_back(uint8_t(c));
    return t;
}

Bytes exifPayload(std::span<const uint8_t> tiff) {
    Bytes p = {'E', 'x', 'i', 'f', 0, 0};
    p.insert(p.end(), tiff.begin(), tiff.end());
    return p;
}

Bytes withApp1(const Bytes& jpeg, std::span<const uint8_t> payload, size_t at) {
    // The length counts itself but not the marker: a 50-byte payload gives 52. It has 16 bits, so
    // the payload may have at most 65,533 bytes.
    const size_t length = payload.size() + 2;
    Bytes segment = {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)};
    segment.insert(segment.end(), payload.begin(), payload.end());
    Bytes out(jpeg.begin(), jpeg.begin() + ptrdiff_t(at));
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + ptrdiff_t(at), jpeg.end());
    return out;
}

// Steps over segments from behind SOI, 2 marker bytes plus the length each time. For FF C0 00 0B
// at offset 2 the result is 2 + 2 + 11 = 15. It expects a marker at each stop, with no fill bytes.
// If no frame is found, the test fails and the file size is returned.
size_t endOfFrameHeader(const Bytes& jpeg) {
    size_t pos = 2;
    while (pos + 4 <= jpeg.size()) {
        const uint8_t marker = jpeg[pos + 1];
        const size_t length = size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
        if (marker >= 0xC0 && marker <= 0xC2) return pos + 2 + length;
        pos += 2 + length;
    }
    ADD_FAILURE() << "no frame header";
    return jpeg.size();
}

// Stops at SOS, since the compressed data behind its header has no length field to step by.
size_t startOfScanMarker(const Bytes& jpeg) {
    size_t pos = 2;
    while (pos + 4 <= jpeg.size()) {
        if (jpeg[pos + 1] == 0xDA) return pos;
        pos += 2 + (size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3]);
    }
    ADD_FAILURE() << "no scan header";
    return jpeg.size();
}

size_t endOfScanHeader(const Bytes& jpeg) {
    const size_t sos = startOfScanMarker(jpeg);
    // When no scan was found sos equals the file size, and this check avoids reading beyond the
    // end.
    return sos + 4 > jpeg.size() ? jpeg.size()
                                 : sos + 2 + (size_t(jpeg[sos + 2]) << 8 | jpeg[sos + 3]);
}

// Sides of at least 2 keep the four marks apart; on a 1-pixel side a later mark would overwrite an
// earlier one.
PixelBuffer cornerMarkedBuffer(int width, int height) {
    auto buffer = PixelBuffer::allocate({width, height});
    EXPECT_TRUE(buffer.has_value());
    buffer->fill(kGrey);
    buffer->setPixel(0, 0, kTopLeft);
    buffer->setPixel(width - 1, 0, kTopRight);
    buffer->setPixel(0, height - 1, kBottomLeft);
    buffer->setPixel(width - 1, height - 1, kBottomRight);
    return std::move(*buffer);
}

int channelDistance(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Converted to int before subtracting, as an unsigned difference would wrap. 0xFFFF0000
        // against 0xFFF01008 gives 15, 16 and 8, so the result is 16; alpha counts like a colour.
        const int d = std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
        worst = std::max(worst, d);
    }
    return worst;
}

} // namespace imageio::test
