// What a stream is sent of the screen: the tiles that changed, photographic ones as JPEG and
// exact ones as PNG, put back together by a reader of the message as the page reads it.
#include "FrameTiles.h"

#include <ImageIO/ImageDecoder.h>
#include <ImageIO/ImageHeader.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace lumsim {
namespace {

using imageio::PixelBuffer;
using imageio::PixelRect;

// Interface pixels: flat grey with a dark box, as text and icons are drawn.
PixelBuffer flat(int width, int height) {
    PixelBuffer frame = *PixelBuffer::allocate({width, height});
    frame.fill(0xFFF2F2F7u);
    // The box runs from a quarter to half of each side. In a 256x128 frame it covers x 64 to 127
    // and y 32 to 63, so the tile at (64, 0) holds an edge while the one at (0, 0) is a single
    // colour.
    for (int y = height / 4; y < height / 2; ++y)
        for (int x = width / 4; x < width / 2; ++x)
            frame.setPixel(x, y, 0xFF1C1C1Eu);
    return frame;
}

// A photograph's pixels: smooth, every neighbour a small step away.
void paintPhoto(PixelBuffer& frame, PixelRect rect) {
    // The waves are taken at frame coordinates, not relative to the rectangle, so a pixel gets the
    // same colour whichever rectangle paints it.
    for (int y = rect.y; y < rect.y + rect.height; ++y)
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            // The amplitudes keep the channels within a byte: red stays in 48 to 208, green in 35
            // to 165 and blue in 50 to 130. They can therefore be shifted together below without
            // clamping.
            const int r = 128 + int(60 * std::sin(x * 0.05) + 20 * std::sin(y * 0.21));
            const int g = 100 + int(50 * std::cos(y * 0.04) + 15 * std::sin(x * 0.33));
            const int b = 90 + int(40 * std::sin((x + y) * 0.03));
            frame.setPixel(x, y, 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
        }
}

// One decoded piece of a message: where it lies on the screen, its format byte (1 for JPEG,
// otherwise PNG) and its pixels, whose origin is the rectangle's corner.
struct Piece {
    PixelRect rect;
    int format;
    PixelBuffer pixels;
};

// The message read back as the page reads it; empty when it is malformed.
std::vector<Piece> readMessage(const std::string& message, int& width, int& height, bool& key) {
    // Numbers are little-endian: the bytes 86 01 give 390. The casts to uint8_t keep a byte above
    // 127 from turning negative where char is signed. Nothing is bounds-checked here, so the size
    // tests below must come before the reads.
    const auto u16 = [&](size_t at) {
        return int(uint8_t(message[at]) | uint8_t(message[at + 1]) << 8);
    };
    std::vector<Piece> pieces;
    // The fixed part is 8 bytes: a leading 1, the key flag, then the piece count, width and
    // height. When it is refused here, the out parameters keep the caller's values.
    if (message.size() < 8 || message[0] != 1) return pieces;
    key = message[1] == 1;
    const int count = u16(2);
    width = u16(4);
    height = u16(6);
    size_t at = 8;
    for (int i = 0; i < count; ++i) {
        // A piece has 14 bytes ahead of its data: 8 for the rectangle, 1 for the format, 1 that is
        // not read here and 4 for the length.
        if (at + 14 > message.size()) return {};
        const PixelRect rect{u16(at), u16(at + 2), u16(at + 4), u16(at + 6)};
        const int format = message[at + 8];
        // The length is joined from two 16-bit halves, the low one first: 70000 arrives as 4464
        // and 1.
        const uint32_t length = uint32_t(u16(at + 10)) | uint32_t(u16(at + 12)) << 16;
        at += 14;
        if (at + length > message.size()) return {};
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(message.data() + at),
                                             length);
        const std::optional<imageio::ImageHeader> header = imageio::ImageHeader::read(bytes);
        if (!header) return {};
        // The format byte must agree with what the image data itself shows.
        EXPECT_EQ(header->format,
                  format == 1 ? imageio::ImageFormat::Jpeg : imageio::ImageFormat::Png);
        std::optional<PixelBuffer> pixels = imageio::ImageDecoder::decode(bytes, *header);
        if (!pixels || pixels->width() != rect.width || pixels->height() != rect.height) return {};
        pieces.push_back({rect, format, std::move(*pixels)});
        at += length;
    }
    // Bytes left over after the last counted piece make the message malformed too.
    if (at != message.size()) return {};
    return pieces;
}

// The largest difference of any channel between the pieces and `frame` where they lie.
int largestError(const std::vector<Piece>& pieces, const PixelBuffer& frame) {
    // An empty list of pieces therefore reports no error.
    int error = 0;
    for (const Piece& piece : pieces)
        for (int y = 0; y < piece.rect.height; ++y)
            for (int x = 0; x < piece.rect.width; ++x) {
                const uint32_t a = piece.pixels.pixel(x, y);
                const uint32_t b = frame.pixel(piece.rect.x + x, piece.rect.y + y);
                // Shifts 0, 8 and 16 cover the three colour channels; alpha is not compared. The
                // channels become int before the subtraction, as unsigned values would wrap
                // instead of going negative.
                for (int shift = 0; shift < 24; shift += 8)
                    error = std::max(error,
                                     std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
            }
    return error;
}

TEST(FrameTilesTest, TellsPhotographsAndGradientsFromInterfacePixels) {
    PixelBuffer frame = flat(256, 128);
    paintPhoto(frame, {128, 0, 128, 128});
    EXPECT_FALSE(FrameTiles::isPhotographic(frame, {0, 0, 64, 64})) << "flat";
    EXPECT_FALSE(FrameTiles::isPhotographic(frame, {64, 0, 64, 64})) << "flat with an edge";
    EXPECT_TRUE(FrameTiles::isPhotographic(frame, {128, 0, 64, 64})) << "a photograph";
    PixelBuffer gradient = *PixelBuffer::allocate({64, 64});
    // Red rises by 3 per column, green by 2 per row and blue by 1 along both. They reach at most
    // 189, 126 and 126, so no channel spills into its neighbour.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            gradient.setPixel(
                x, y, 0xFF000000u | uint32_t(x * 3) << 16 | uint32_t(y * 2) << 8 | uint32_t(x + y));
    EXPECT_TRUE(FrameTiles::isPhotographic(gradient, {0, 0, 64, 64})) << "a gradient";
}

TEST(FrameTilesTest, MarksOnlyTheTilesWhosePixelsChanged) {
    const PixelBuffer before = flat(200, 150);
    struct Case {
        const char* name;
        PixelRect rect;
        // Pixels changed inside the rectangle, in screen coordinates.
        std::vector<std::pair<int, int>> changes;
        std::vector<std::pair<int, int>> tiles;
    };
    // Expected tiles stand row by row, the order in which they are collected below. With tiles of
    // 64 pixels, (199, 149) falls into column 3, row 2. The first case shows that passing a
    // rectangle does not by itself mark its tiles.
    const Case cases[] = {
        {"a rectangle that changed nothing", {10, 10, 150, 100}, {}, {}},
        {"one pixel", {10, 10, 150, 100}, {{70, 20}}, {{1, 0}}},
        {"pixels in two tiles", {0, 0, 200, 150}, {{0, 0}, {199, 149}}, {{0, 0}, {3, 2}}},
        {"the last partial tile", {190, 140, 10, 10}, {{195, 145}}, {{3, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBuffer now = *PixelBuffer::allocate(c.rect.size());
        // The new buffer holds the rectangle alone, so its row y comes from row rect.y + y of the
        // old frame, starting rect.x pixels of 4 bytes in.
        for (int y = 0; y < c.rect.height; ++y)
            std::memcpy(now.row(y), before.row(c.rect.y + y) + size_t(c.rect.x) * 4,
                        size_t(now.stride()));
        // Changes move from screen coordinates to the rectangle's own: (70, 20) lands at (60, 10).
        // The grid must add the origin back, or it would mark column 0 instead of 1.
        for (const auto& [x, y] : c.changes)
            now.setPixel(x - c.rect.x, y - c.rect.y, 0xFFFF0000u);
        FrameTiles::Grid grid(before.size());
        ASSERT_EQ(grid.columns(), 4);
        ASSERT_EQ(grid.rows(), 3);
        grid.markDifferences(before, now, c.rect);
        std::vector<std::pair<int, int>> marked;
        for (int row = 0; row < grid.rows(); ++row)
            for (int column = 0; column < grid.columns(); ++column)
                if (grid.changed(column, row)) marked.emplace_back(column, row);
        EXPECT_EQ(marked, c.tiles);
        EXPECT_EQ(grid.any(), !c.tiles.empty());
    }
}

// Pieces cover exactly the changed tiles, never overlap, keep to one kind each, stay within
// kMaxPieceRows; decoded they are the frame, exactly where PNG and within a JPEG's error where
// photographic.
TEST(FrameTilesTest, TheMessageIsTheChangedTilesAndDecodesToTheFrame) {
    PixelBuffer frame = flat(390, 700);
    // The photograph starts at row 320, five tiles of 64 down, so no tile mixes it with interface
    // pixels. The strip from 256 to 383 then spans one row of tiles of each kind.
    paintPhoto(frame, {0, 320, 390, 380});
    struct Case {
        const char* name;
        std::vector<PixelRect> marked;
    };
    const Case cases[] = {
        {"the whole screen", {{0, 0, 390, 700}}},
        {"a strip across the photo and the interface", {{0, 256, 390, 128}}},
        {"two separate spots", {{0, 0, 10, 10}, {300, 600, 5, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameTiles::Grid grid(frame.size());
        for (const PixelRect& rect : c.marked)
            grid.markAll(rect);
        const std::string message = FrameTiles::message(frame, grid, false);
        int width = 0, height = 0;
        // Starts as the opposite of the flag passed to message, so the check below cannot pass on
        // a value that was never read.
        bool key = true;
        const std::vector<Piece> pieces = readMessage(message, width, height, key);
        ASSERT_FALSE(pieces.empty());
        EXPECT_EQ(width, 390);
        EXPECT_EQ(height, 700);
        EXPECT_FALSE(key);
        // Each changed tile is in exactly one piece, and nothing else is.
        std::vector<int> cover(size_t(grid.columns() * grid.rows()), 0);
        for (const Piece& piece : pieces) {
            EXPECT_LE(piece.rect.height, FrameTiles::kMaxPieceRows);
            EXPECT_TRUE(PixelRect::of(frame.size()).contains(piece.rect));
            // Walks the tiles the piece touches. Counting them, rather than setting a flag, lets
            // the check below tell an overlap (2) from a gap (0).
            for (int row = piece.rect.y / FrameTiles::kTile;
                 row * FrameTiles::kTile < piece.rect.y + piece.rect.height; ++row)
                for (int column = piece.rect.x / FrameTiles::kTile;
                     column * FrameTiles::kTile < piece.rect.x + piece.rect.width; ++column) {
                    ++cover[size_t(row * grid.columns() + column)];
                    // Tiles at the right and bottom edges are cut to the frame: of 390 columns,
                    // tile column 6 starts at 384 and keeps 6 pixels.
                    const PixelRect tile =
                        PixelRect{column * FrameTiles::kTile, row * FrameTiles::kTile,
                                  FrameTiles::kTile, FrameTiles::kTile}
                            .intersection(PixelRect::of(frame.size()));
                    EXPECT_EQ(FrameTiles::isPhotographic(frame, tile), piece.format == 1);
                }
        }
        for (int row = 0; row < grid.rows(); ++row)
            for (int column = 0; column < grid.columns(); ++column)
                EXPECT_EQ(cover[size_t(row * grid.columns() + column)],
                          grid.changed(column, row) ? 1 : 0)
                    << "tile " << column << "," << row;
        // The two kinds are judged apart: PNG pieces must match the frame's colours exactly, while
        // JPEG is lossy and may be off by up to 24 in a channel.
        std::vector<Piece> exact, photographic;
        for (const Piece& piece : pieces)
            (piece.format == 1 ? photographic : exact)
                .push_back({piece.rect, piece.format, std::move(const_cast<Piece&>(piece).pixels)});
        EXPECT_EQ(largestError(exact, frame), 0);
        EXPECT_LE(largestError(photographic, frame), 24);
    }
}

} // namespace
} // namespace lumsim
