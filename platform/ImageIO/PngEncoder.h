#pragma once

#include <ImageIO/PixelBuffer.h>
#include <ImageIO/PixelRect.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace imageio {

// Encodes pixels as PNG, the one PNG writer of the tree (screenshots, the frames served to a
// browser, contact sheets, the simulator's photos): 8-bit RGB when every pixel is opaque, 8-bit
// RGBA (colour no longer premultiplied, rounded as Cairo's PNG writer rounds it) otherwise. A
// plain PNG that any decoder reads: one zlib stream over the image's rows.
//
// The rows are cut into horizontal strips of about 128 KiB, each filtered and compressed by
// libdeflate on its own, by as many threads as the process may run on (its CPU affinity), and
// the strips' DEFLATE data joined into the one stream: each strip but the last ends in an empty
// stored block, as a flushed zlib stream does. Encoding holds, per thread, the strip it is
// filtering and compressing, and the compressed strips that wait for one before them to be
// handed over. Any thread, concurrently.
class PngEncoder {
public:
    // libdeflate's level: 0 stores, 1 is fastest, 12 smallest. Screenshots use kFastLevel, which
    // costs a fraction of the default level's time for files a little larger.
    static constexpr int kFastLevel = 1;
    static constexpr int kDefaultZlibLevel = 6;

    // How rows are filtered before compression. Adaptive: Sub on every row at the fast levels,
    // the best of all five on each row above them; it pays on photos and gradients. None: rows
    // as they are, which on flat interface pixels encodes and decodes in about half the time and
    // is no larger (what a stream of the screen wants).
    enum class Filter { Adaptive, None };

    // Rows of pixels in PixelBuffer's layout (premultiplied 0xAARRGGBB words), `stride` bytes
    // apart: a whole buffer, a rectangle of one, or memory of the caller's. Not owned.
    struct Rows {
        const uint8_t* data = nullptr;
        int width = 0;
        int height = 0;
        size_t stride = 0;

        static Rows of(const PixelBuffer& pixels) {
            return {pixels.data(), pixels.width(), pixels.height(), size_t(pixels.stride())};
        }
        // The part of `pixels` inside `rect` (clipped to the buffer).
        static Rows of(const PixelBuffer& pixels, PixelRect rect);
    };

    struct Options {
        int level = kFastLevel; // clamped to 0..12
        Filter filter = Filter::Adaptive;
        // Threads compressing strips; 0: as many as the process may run on.
        int threads = 0;
        // Strips the rows are cut into (at most one a row); 0: about 128 KiB of rows each, or
        // one when there is one thread.
        int strips = 0;
    };

    // The PNG bytes, or nullopt for empty rows or when memory fails.
    static std::optional<std::vector<uint8_t>> encode(const Rows& rows, const Options& options);
    static std::optional<std::vector<uint8_t>>
    encode(const PixelBuffer& pixels, int level = kFastLevel, Filter filter = Filter::Adaptive) {
        return encode(Rows::of(pixels), Options{level, filter});
    }

    // Hands the PNG bytes to `sink` in order, chunk by chunk, each strip's as soon as it and
    // those before it are made; `sink` returns false to stop. The calls come one at a time, on
    // the caller's thread or one of the encoder's. False when encoding fails or `sink` did
    // (`sink` may have had part of the file then).
    static bool encodeTo(const Rows& rows, const Options& options,
                         const std::function<bool(std::span<const uint8_t>)>& sink);
    static bool encodeTo(const PixelBuffer& pixels,
                         const std::function<bool(std::span<const uint8_t>)>& sink,
                         int level = kFastLevel, Filter filter = Filter::Adaptive) {
        return encodeTo(Rows::of(pixels), Options{level, filter}, sink);
    }
};

} // namespace imageio
