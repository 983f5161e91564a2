#include <ImageIO/ImageDecoder.h>
#include <ImageIO/ImageHeader.h>
#include <ImageIO/PngEncoder.h>

#include <testing/TemporaryDirectory.h>

#include <gtest/gtest.h>
#include <spawn.h>
#include <spng.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace imageio {
namespace {

PixelBuffer solid(int width, int height, uint32_t argb) {
    PixelBuffer pixels = std::move(*PixelBuffer::allocate({width, height}));
    pixels.fill(argb);
    return pixels;
}

PixelBuffer decodedPng(const std::vector<uint8_t>& png) {
    const std::optional<ImageHeader> header = ImageHeader::read(png);
    EXPECT_TRUE(header);
    EXPECT_EQ(header->format, ImageFormat::Png);
    std::optional<PixelBuffer> decoded = ImageDecoder::decode(png, *header);
    EXPECT_TRUE(decoded);
    return decoded ? std::move(*decoded) : solid(1, 1, 0);
}

TEST(PngEncoderTest, OpaquePixelsRoundTripExactlyAtEveryLevelAndFiltering) {
    PixelBuffer pixels = solid(37, 23, 0);
    // x * 7 reaches 252 and y * 11 reaches 242, so neither spills into the next channel; x * y
    // goes up to 792 and is masked.
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            pixels.setPixel(x, y,
                            0xFF000000u | uint32_t(x * 7) << 16 | uint32_t(y * 11) << 8 |
                                uint32_t((x * y) & 0xFF));
    for (const PngEncoder::Filter filter :
         {PngEncoder::Filter::Adaptive, PngEncoder::Filter::None}) {
        for (const int level : {0, PngEncoder::kFastLevel, 3, PngEncoder::kDefaultZlibLevel, 9}) {
            SCOPED_TRACE(::testing::Message() << "level " << level << ", filter " << int(filter));
            const auto png = PngEncoder::encode(pixels, level, filter);
            ASSERT_TRUE(png);
            // Opaque pixels are written as RGB: colour type 2 in IHDR.
            EXPECT_EQ((*png)[25], 2);
            const PixelBuffer decoded = decodedPng(*png);
            ASSERT_EQ(decoded.size(), pixels.size());
            for (int y = 0; y < 23; ++y)
                for (int x = 0; x < 37; ++x)
                    ASSERT_EQ(decoded.pixel(x, y), pixels.pixel(x, y)) << x << "," << y;
        }
    }
}

TEST(PngEncoderTest, TranslucentPixelsKeepTheirAlphaAndComeBackPremultiplied) {
    // Half-transparent red, premultiplied: colour 0x80 of alpha 0x80 is full red.
    PixelBuffer pixels = solid(4, 4, 0x80800000);
    pixels.setPixel(0, 0, 0x00000000);
    pixels.setPixel(1, 0, 0xFF00FF00);
    const auto png = PngEncoder::encode(pixels);
    ASSERT_TRUE(png);
    // Offset 25 follows 8 signature bytes, 8 of chunk length and type, 4 of width, 4 of height and
    // 1 of depth. Colour type 6 is RGB with alpha.
    EXPECT_EQ((*png)[25], 6);
    const PixelBuffer decoded = decodedPng(*png);
    EXPECT_EQ(decoded.pixel(0, 0), 0u);
    EXPECT_EQ(decoded.pixel(1, 0), 0xFF00FF00u);
    const uint32_t red = decoded.pixel(2, 2);
    EXPECT_EQ(red >> 24, 0x80u);
    // Unpremultiplied, 0x80 at alpha 0x80 is 255; multiplied back it is 128 again, give or take
    // one for rounding.
    EXPECT_NEAR(double((red >> 16) & 0xFF), 0x80, 1);
    EXPECT_EQ(red & 0xFFFF, 0u);
}

TEST(PngEncoderTest, TheFastLevelIsSmallerThanRawAndEmptyBuffersFail) {
    PixelBuffer pixels = solid(256, 256, 0xFF204060);
    const auto fast = PngEncoder::encode(pixels);
    ASSERT_TRUE(fast);
    // Raw RGB would be 196,608 bytes; a fiftieth of that is 3932.
    EXPECT_LT(fast->size(), 256u * 256 * 3 / 50);
    PixelBuffer empty = std::move(pixels);
    EXPECT_FALSE(PngEncoder::encode(pixels)); // moved from: 0 x 0
}

// The bytes a PNG decoder must give for `pixels`: straight RGB, or RGBA when `alpha`, row after
// row.
std::vector<uint8_t> straightBytes(const PixelBuffer& pixels, bool alpha) {
    std::vector<uint8_t> out;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) {
            const uint32_t p = pixels.pixel(x, y), a = p >> 24;
            const auto straight = [&](uint32_t c) {
                return a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a);
            };
            out.push_back(uint8_t(straight(p >> 16 & 0xFF)));
            out.push_back(uint8_t(straight(p >> 8 & 0xFF)));
            out.push_back(uint8_t(straight(p & 0xFF)));
            if (alpha) out.push_back(uint8_t(a));
        }
    return out;
}

// libspng's decode, CRCs and the zlib stream's checksum checked: the colour type and the bytes
// in the file's own format (RGB or RGBA), or nothing when it refuses the file.
std::optional<std::pair<int, std::vector<uint8_t>>> spngDecode(const std::vector<uint8_t>& png) {
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
    spng_ihdr ihdr{};
    if (spng_set_png_buffer(ctx.get(), png.data(), png.size()) != 0 ||
        spng_get_ihdr(ctx.get(), &ihdr) != 0)
        return std::nullopt;
    const int format =
        ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR ? SPNG_FMT_RGB8 : SPNG_FMT_RGBA8;
    size_t size = 0;
    if (spng_decoded_image_size(ctx.get(), format, &size) != 0) return std::nullopt;
    std::vector<uint8_t> out(size);
    if (spng_decode_image(ctx.get(), out.data(), out.size(), format, 0) != 0) return std::nullopt;
    return std::make_pair(int(ihdr.color_type), std::move(out));
}

// Python's own reading of a PNG with its zlib module: every chunk's CRC checked, the IDAT data
// inflated as one zlib stream that must end exactly where the data does, the rows unfiltered.
// Writes the colour type and then the bytes to argv[2].
constexpr const char* kPythonReader = R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
at, idat, types = 8, b'', []
while at < len(data):
    n, = struct.unpack('>I', data[at:at + 4])
    kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + n]
    crc, = struct.unpack('>I', data[at + 8 + n:at + 12 + n])
    assert zlib.crc32(kind + body) == crc, kind
    types.append(kind)
    if kind == b'IHDR': ihdr = body
    if kind == b'IDAT': idat += body
    at += 12 + n
assert types[0] == b'IHDR' and types[-1] == b'IEND'
w, h, depth, ctype = struct.unpack('>IIBB', ihdr[:10])
bpp = {2: 3, 6: 4}[ctype]
d = zlib.decompressobj()
raw = d.decompress(idat) + d.flush()
assert d.eof and not d.unused_data
stride = w * bpp
assert len(raw) == h * (stride + 1)
out, prev = bytearray(), bytearray(stride)
for y in range(h):
    f = raw[y * (stride + 1)]
    row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        if f == 1: row[i] = (row[i] + a) & 255
        elif f == 2: row[i] = (row[i] + b) & 255
        elif f == 3: row[i] = (row[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        else: assert f == 0, f
    out += row
    prev = row
open(sys.argv[2], 'wb').write(bytes([ctype]) + bytes(out))
)";

std::optional<std::pair<int, std::vector<uint8_t>>> pythonDecode(const std::vector<uint8_t>& png) {
    // A folder of its own: tests running side by side must not share the files.
    const testsupport::TemporaryDirectory dir("png-encoder-python");
    const std::string in = dir / "in.png", out = dir / "out.raw", script = dir / "reader.py";
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    std::ofstream(script) << kPythonReader;
    std::remove(out.c_str());
    pid_t child = -1;
    const char* argv[] = {"python3", script.c_str(), in.c_str(), out.c_str(), nullptr};
    if (posix_spawnp(&child, "python3", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return std::nullopt;
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    std::ifstream file(out, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    if (bytes.empty()) return std::nullopt;
    return std::make_pair(int(bytes[0]), std::vector<uint8_t>(bytes.begin() + 1, bytes.end()));
}

// Pixels with something in every channel and row, so that every filter and the strips' joins
// carry real data; `alpha` below 255 makes them translucent.
PixelBuffer varied(int width, int height, uint32_t seed, uint32_t alpha) {
    PixelBuffer pixels = solid(width, height, 0);
    uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            // Smooth areas (gradients) broken by noise, as photos and interfaces mix them.
            const uint32_t noise = (state >> 16) & 0x1F;
            const uint32_t r = uint32_t(x * 255 / std::max(1, width - 1)) ^ (noise & 3);
            const uint32_t g = uint32_t(y * 3 + (x / 16) * 40) & 0xFF;
            const uint32_t b = (x + y) % 7 == 0 ? noise * 8 : 200;
            const uint32_t a = alpha == 255 ? 255 : (alpha + x + y) & 0xFF;
            pixels.setPixel(x, y,
                            a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255));
        }
    return pixels;
}

// Strips compressed apart (two a thread) and joined into one stream give a PNG that libspng and
// Python's zlib both read, to the same pixels as the one written in one piece, and to the pixels
// given.
TEST(PngEncoderTest, StripsOnSeveralThreadsDecodeAsTheOneThreadFileDoes) {
    struct Row {
        const char* name;
        int width, height;
        uint32_t alpha;
        int level;
        PngEncoder::Filter filter;
        int strips;
        bool python;
    } rows[] = {
        {"screen-like, fast, 8 strips", 390, 200, 255, 1, PngEncoder::Filter::Adaptive, 8, true},
        {"translucent, fast, 3 strips", 120, 90, 128, 1, PngEncoder::Filter::Adaptive, 3, true},
        {"unfiltered, 5 strips", 200, 60, 255, 1, PngEncoder::Filter::None, 5, true},
        {"best filter per row, 4 strips", 160, 80, 255, 6, PngEncoder::Filter::Adaptive, 4, true},
        {"stored, 6 strips", 64, 48, 255, 0, PngEncoder::Filter::Adaptive, 6, true},
        {"smallest, 2 strips", 96, 40, 200, 12, PngEncoder::Filter::Adaptive, 2, false},
        {"more strips than rows", 33, 5, 255, 1, PngEncoder::Filter::Adaptive, 16, true},
        {"one row", 700, 1, 255, 1, PngEncoder::Filter::Adaptive, 4, false},
        {"large, many strips", 1170, 800, 255, 1, PngEncoder::Filter::Adaptive, 15, false},
    };
    const bool havePython = std::system("python3 -c 'import zlib' >/dev/null 2>&1") == 0;
    ASSERT_TRUE(havePython) << "the tests read PNG files with Python's zlib (python3)";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PixelBuffer pixels = varied(row.width, row.height, uint32_t(row.width), row.alpha);
        const bool alpha = row.alpha != 255;
        const auto one = PngEncoder::encode(PngEncoder::Rows::of(pixels),
                                            {row.level, row.filter, /*threads=*/1, /*strips=*/1});
        const auto many =
            PngEncoder::encode(PngEncoder::Rows::of(pixels),
                               {row.level, row.filter, std::max(1, row.strips / 2), row.strips});
        ASSERT_TRUE(one && many);
        EXPECT_EQ((*many)[25], alpha ? 6 : 2);
        const auto fromOne = spngDecode(*one), fromMany = spngDecode(*many);
        ASSERT_TRUE(fromOne) << "libspng reads the one-thread file";
        ASSERT_TRUE(fromMany) << "libspng reads the file written in strips";
        EXPECT_TRUE(fromMany->second == fromOne->second);
        EXPECT_TRUE(fromMany->second == straightBytes(pixels, alpha));
        if (row.python) {
            const auto python = pythonDecode(*many);
            ASSERT_TRUE(python) << "Python's zlib reads the file written in strips";
            EXPECT_EQ(python->first, alpha ? 6 : 2);
            EXPECT_TRUE(python->second == fromOne->second);
        }
    }
}

// Where each strip's compressed data ends within its last byte decides how it is joined to the
// next; images of many widths end their strips at every one of the eight bit positions.
TEST(PngEncoderTest, StripsJoinWhereverTheirDataEndsWithinAByte) {
    for (int width = 1; width <= 48; ++width) {
        SCOPED_TRACE(width);
        const PixelBuffer pixels = varied(width, 9, uint32_t(width) * 7, 255);
        for (const int level : {1, 6}) {
            const auto png = PngEncoder::encode(PngEncoder::Rows::of(pixels),
                                                {level, PngEncoder::Filter::Adaptive, 3, 3});
            ASSERT_TRUE(png);
            const auto decoded = spngDecode(*png);
            ASSERT_TRUE(decoded) << "level " << level;
            ASSERT_TRUE(decoded->second == straightBytes(pixels, false)) << "level " << level;
        }
    }
}

// A rectangle of a buffer is written as that rectangle copied into a buffer of its own; rows
// that cannot be pixels are refused.
TEST(PngEncoderTest, ARectangleOfABufferAndRowsThatCannotBePixels) {
    const PixelBuffer pixels = varied(50, 40, 3, 255);
    const PixelRect rect{7, 5, 30, 20};
    PixelBuffer copy = solid(rect.width, rect.height, 0);
    for (int y = 0; y < rect.height; ++y)
        for (int x = 0; x < rect.width; ++x)
            copy.setPixel(x, y, pixels.pixel(rect.x + x, rect.y + y));
    const auto part = PngEncoder::encode(PngEncoder::Rows::of(pixels, rect), {});
    const auto whole = PngEncoder::encode(copy);
    ASSERT_TRUE(part && whole);
    EXPECT_TRUE(*part == *whole);

    struct Bad {
        const char* name;
        PngEncoder::Rows rows;
    } bad[] = {
        {"no data", {nullptr, 10, 10, 40}},
        {"rows narrower than their pixels", {pixels.data(), 50, 40, 4 * 49}},
        {"no width", {pixels.data(), 0, 40, 200}},
        {"a rectangle outside the buffer", PngEncoder::Rows::of(pixels, {60, 0, 10, 10})},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_FALSE(PngEncoder::encode(b.rows, {}));
        bool sinkCalled = false;
        EXPECT_FALSE(PngEncoder::encodeTo(b.rows, {}, [&](std::span<const uint8_t>) {
            sinkCalled = true;
            return true;
        }));
        EXPECT_FALSE(sinkCalled);
    }
}

// A sink that stops the writer stops it: nothing more is handed over and the write fails.
TEST(PngEncoderTest, ASinkThatRefusesStopsTheWrite) {
    const PixelBuffer pixels = varied(300, 300, 9, 255);
    for (const int refuseAt : {0, 1, 2, 5}) {
        SCOPED_TRACE(refuseAt);
        int calls = 0;
        EXPECT_FALSE(
            PngEncoder::encodeTo(PngEncoder::Rows::of(pixels),
                                 {PngEncoder::kFastLevel, PngEncoder::Filter::Adaptive, 4, 4},
                                 [&](std::span<const uint8_t>) { return calls++ < refuseAt; }));
        EXPECT_EQ(calls, refuseAt + 1);
    }
}

} // namespace
} // namespace imageio
