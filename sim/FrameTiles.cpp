/*
 * Finds which tiles of a screen changed and packs them into one binary message. A Grid collects
 * the marks, either for whole rectangles or by comparing pixels; plan() sorts the marked tiles
 * into two kinds with isPhotographic() and merges neighbours into rectangles; message() encodes
 * those on the shared worker pool and writes them out in plan order. Each job writes only its own
 * row or piece, so the results need no lock, but the frame must not change until message()
 * returns.
 */
#include "FrameTiles.h"

#include <Foundation/WorkerPool.h>
#include <ImageIO/JpegEncoder.h>
#include <ImageIO/PngEncoder.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace lumsim {

namespace {

// A step between neighbours of at most this much in every channel, and more than none, is
// a photograph's or a gradient's; interface pixels are mostly equal to their neighbours, with a
// few sharp edges.
constexpr int kSoftStep = 24;
// Photographic when more than this share of the pixels looked at is a soft step.
constexpr int kPhotographicPercent = 15;

// Low byte first, so 300 (0x012C) becomes 2C 01. Bits above the lowest 16 are dropped, so callers
// keep values within 0..65535.
void put16(std::string& out, int value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out += char((value >> shift) & 0xFF);
}

} // namespace

// Rounds up so that a partial tile at the right or bottom edge counts: a width of 1000 gives 1063
// / 64 = 16 columns, the last one 40 pixels wide.
FrameTiles::Grid::Grid(imageio::PixelSize screen)
    : _columns((screen.width + kTile - 1) / kTile), _rows((screen.height + kTile - 1) / kTile),
      _changed(size_t(std::max(0, _columns * _rows)), 0) {}

bool FrameTiles::Grid::any() const {
    return std::find(_changed.begin(), _changed.end(), 1) != _changed.end();
}

// The end column and row are exclusive and rounded up: x 60 with width 10 ends at 133 / 64 = 2,
// marking columns 0 and 1. Whatever lies outside the grid is cut off.
void FrameTiles::Grid::markAll(imageio::PixelRect rect) {
    if (rect.isEmpty()) return;
    const int column1 = std::min(_columns, (rect.x + rect.width + kTile - 1) / kTile);
    const int row1 = std::min(_rows, (rect.y + rect.height + kTile - 1) / kTile);
    for (int row = std::max(0, rect.y / kTile); row < row1; ++row)
        for (int column = std::max(0, rect.x / kTile); column < column1; ++column)
            _changed[size_t(row * _columns + column)] = 1;
}

// `now` starts at the corner of `rect`, so screen row y is its row y - rect.y. `rect` must lie
// within `before`; FrameStream checks that first. Marks are only added: over several merged
// frames, a tile that changes and then changes back stays marked, and marked tiles are not
// compared again.
void FrameTiles::Grid::markDifferences(const imageio::PixelBuffer& before,
                                       const imageio::PixelBuffer& now, imageio::PixelRect rect) {
    if (rect.isEmpty()) return;
    const int column1 = std::min(_columns, (rect.x + rect.width + kTile - 1) / kTile);
    const int row1 = std::min(_rows, (rect.y + rect.height + kTile - 1) / kTile);
    for (int row = rect.y / kTile; row < row1; ++row) {
        for (int column = rect.x / kTile; column < column1; ++column) {
            uint8_t& changed = _changed[size_t(row * _columns + column)];
            if (changed) continue;
            // Cut to `rect`, because `now` has no pixels for the rest of the tile.
            const imageio::PixelRect tile =
                imageio::PixelRect{column * kTile, row * kTile, kTile, kTile}.intersection(rect);
            for (int y = tile.y; y < tile.y + tile.height && !changed; ++y) {
                const uint8_t* old = before.row(y) + size_t(tile.x) * 4;
                const uint8_t* fresh = now.row(y - rect.y) + size_t(tile.x - rect.x) * 4;
                changed = std::memcmp(old, fresh, size_t(tile.width) * 4) != 0;
            }
        }
    }
}

// Compares each pixel with its left neighbour by the largest difference in the first three
// channels; the fourth is ignored. A full tile gives 32 rows of 63 pairs, 2016 in all, so it takes
// 303 soft steps to pass 15 percent. A rectangle one pixel wide has no pairs and counts as not
// photographic.
bool FrameTiles::isPhotographic(const imageio::PixelBuffer& frame, imageio::PixelRect rect) {
    int soft = 0, seen = 0;
    // Every other row is enough to tell.
    for (int y = rect.y; y < rect.y + rect.height; y += 2) {
        const uint8_t* row = frame.row(y) + size_t(rect.x) * 4;
        for (int x = 1; x < rect.width; ++x) {
            const uint8_t* a = row + size_t(x - 1) * 4;
            const uint8_t* b = row + size_t(x) * 4;
            int step = 0;
            for (int c = 0; c < 3; ++c)
                step = std::max(step, std::abs(int(a[c]) - int(b[c])));
            soft += step > 0 && step <= kSoftStep;
            ++seen;
        }
    }
    return seen > 0 && soft * 100 > seen * kPhotographicPercent;
}

std::vector<FrameTiles::Piece> FrameTiles::plan(const imageio::PixelBuffer& frame,
                                                const Grid& grid) {
    // Each changed tile's kind, told side by side.
    std::vector<int8_t> kinds(size_t(grid.columns() * grid.rows()), -1);
    // One job per row of tiles, each writing only its own elements of `kinds`. Unmarked tiles keep
    // -1, which the merging below skips.
    foundation::WorkerPool::shared().run(size_t(grid.rows()), [&](size_t index) {
        const int row = int(index);
        for (int column = 0; column < grid.columns(); ++column) {
            if (!grid.changed(column, row)) continue;
            const imageio::PixelRect tile =
                imageio::PixelRect{column * kTile, row * kTile, kTile, kTile}.intersection(
                    imageio::PixelRect::of(frame.size()));
            kinds[size_t(row * grid.columns() + column)] = isPhotographic(frame, tile) ? 1 : 0;
        }
    });
    // Runs of one kind along each row of tiles, each grown down over the same run of the rows
    // below while it stays within kMaxPieceRows.
    std::vector<Piece> pieces;
    // A rectangle of tiles that may still grow downwards; column1 is exclusive. `open` holds those
    // that reach the previous row, `next` those that reach the current one.
    struct Open {
        int column0, column1, row0, rows;
        int8_t kind;
    };
    std::vector<Open> open, next;
    const auto close = [&](const Open& run) {
        const imageio::PixelRect rect =
            imageio::PixelRect{run.column0 * kTile, run.row0 * kTile,
                               (run.column1 - run.column0) * kTile, run.rows * kTile}
                .intersection(imageio::PixelRect::of(frame.size()));
        pieces.push_back({rect, run.kind ? Format::Jpeg : Format::Png, {}});
    };
    for (int row = 0; row < grid.rows(); ++row) {
        next.clear();
        for (int column = 0; column < grid.columns();) {
            const int8_t kind = kinds[size_t(row * grid.columns() + column)];
            if (kind < 0) {
                ++column;
                continue;
            }
            int end = column + 1;
            while (end < grid.columns() && kinds[size_t(row * grid.columns() + end)] == kind)
                ++end;
            // Only a run with the same columns and kind is continued, so pieces stay rectangular
            // and never overlap. With five equal rows, the first four make one piece of 256
            // pixels; a fifth would make 320, so it starts a new one.
            const auto above = std::find_if(open.begin(), open.end(), [&](const Open& run) {
                return run.column0 == column && run.column1 == end && run.kind == kind &&
                       (run.rows + 1) * kTile <= kMaxPieceRows;
            });
            if (above != open.end()) {
                ++above->rows;
                next.push_back(*above);
                // Marks the run as carried on, so that the loop after this row does not close it
                // too. The copy in `next` has to be taken first, with the real row count.
                above->rows = 0;
            } else {
                next.push_back({column, end, row, 1, kind});
            }
            column = end;
        }
        for (const Open& run : open)
            if (run.rows > 0) close(run);
        open.swap(next);
    }
    // Runs that reach the last row have no later row to close them.
    for (const Open& run : open)
        close(run);
    return pieces;
}

std::string FrameTiles::message(const imageio::PixelBuffer& frame, const Grid& grid, bool key) {
    std::vector<Piece> pieces = plan(frame, grid);
    std::atomic<bool> failed = false;
    foundation::WorkerPool::shared().run(pieces.size(), [&](size_t index) {
        Piece& piece = pieces[index];
        std::optional<std::vector<uint8_t>> bytes;
        if (piece.format == Format::Jpeg) {
            std::optional<imageio::PixelBuffer> part =
                imageio::PixelBuffer::allocate(piece.rect.size());
            if (!part) {
                failed = true;
                return;
            }
            for (int y = 0; y < piece.rect.height; ++y)
                std::memcpy(part->row(y), frame.row(piece.rect.y + y) + size_t(piece.rect.x) * 4,
                            size_t(part->stride()));
            bytes = imageio::JpegEncoder::encode(*part, kJpegQuality);
        } else {
            // Straight from the frame's rows, on this worker alone: the pool already runs the
            // pieces side by side, so strips on threads of their own would only compete.
            bytes = imageio::PngEncoder::encode(
                imageio::PngEncoder::Rows::of(frame, piece.rect),
                {imageio::PngEncoder::kFastLevel, imageio::PngEncoder::Filter::None, 1});
        }
        if (!bytes) {
            failed = true;
            return;
        }
        piece.bytes = std::move(*bytes);
    });
    // The piece count has to fit its 16-bit field. On an empty result FrameStream sends nothing
    // and leaves its frame version as it was.
    if (failed || pieces.size() > 0xFFFF) return {};
    // The header takes 8 bytes and each piece 14 before its picture: pictures of 100 and 50 bytes
    // make 8 + 114 + 64 = 186. A change to the fields written below must change these numbers too.
    size_t size = 8;
    for (const Piece& piece : pieces)
        size += 14 + piece.bytes.size();
    std::string out;
    out.reserve(size);
    out += char(1);
    out += char(key ? 1 : 0);
    put16(out, int(pieces.size()));
    put16(out, frame.width());
    put16(out, frame.height());
    for (const Piece& piece : pieces) {
        put16(out, piece.rect.x);
        put16(out, piece.rect.y);
        put16(out, piece.rect.width);
        put16(out, piece.rect.height);
        out += char(piece.format);
        out += char(0);
        put32(out, uint32_t(piece.bytes.size()));
        out.append(reinterpret_cast<const char*>(piece.bytes.data()), piece.bytes.size());
    }
    return out;
}

} // namespace lumsim
