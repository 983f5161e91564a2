#pragma once

#include <ImageIO/PixelBuffer.h>
#include <ImageIO/PixelRect.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumsim {

// What a stream sends of the screen: only the tiles (kTile pixels square) whose pixels changed,
// as one binary message. Tiles of photographic content (many small steps between neighbours: a
// photo, a gradient) go as JPEG at kJpegQuality, which leaves no visible banding; exact ones
// (text, icons, flat interface) as PNG, pixel for pixel. Neighbouring changed tiles of one kind
// are sent as one picture, at most kMaxPieceRows rows high, so that a whole-screen change is a
// handful of pictures encoded side by side on the machine's cores.
//
// The message, little-endian:
//   u8 1, u8 flags (1: a key frame, the whole screen), u16 pieces, u16 width, u16 height
//   per piece: u16 x, u16 y, u16 width, u16 height, u8 format (0 PNG, 1 JPEG), u8 0,
//              u32 length, then that many bytes of the picture
// Pure functions; any thread.
class FrameTiles {
public:
    FrameTiles() = delete;

    static constexpr int kTile = 64;
    static constexpr int kMaxPieceRows = 256;
    static constexpr double kJpegQuality = 0.9;
    enum class Format : uint8_t { Png = 0, Jpeg = 1 };

    // Which tiles of a screen changed.
    class Grid {
    public:
        explicit Grid(imageio::PixelSize screen);
        int columns() const { return _columns; }
        int rows() const { return _rows; }
        bool changed(int column, int row) const {
            return _changed[size_t(row * _columns + column)];
        }
        bool any() const;
        // Every tile that `rect` touches.
        void markAll(imageio::PixelRect rect);
        // The tiles of `rect` where `now` (the rectangle's pixels) differs from `before` (the
        // whole screen as it was).
        void markDifferences(const imageio::PixelBuffer& before, const imageio::PixelBuffer& now,
                             imageio::PixelRect rect);

    private:
        int _columns;
        int _rows;
        std::vector<uint8_t> _changed;
    };

    struct Piece {
        imageio::PixelRect rect;
        Format format = Format::Png;
        std::vector<uint8_t> bytes;
    };

    // The changed tiles of `grid` merged into pieces, each given its format; not yet encoded.
    static std::vector<Piece> plan(const imageio::PixelBuffer& frame, const Grid& grid);
    // Whether `rect` of `frame` is photographic (see above).
    static bool isPhotographic(const imageio::PixelBuffer& frame, imageio::PixelRect rect);
    // The message of `frame`'s changed tiles; empty when encoding or memory fails.
    static std::string message(const imageio::PixelBuffer& frame, const Grid& grid, bool key);
};

} // namespace lumsim
