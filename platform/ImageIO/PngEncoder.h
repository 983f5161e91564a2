#pragma once

#include <ImageIO/PixelBuffer.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace imageio {

// Encodes PixelBuffers as PNG with libspng, the one PNG writer of the tree (screenshots, contact
// sheets, the simulator's photos): 8-bit RGB when every pixel is opaque, 8-bit RGBA (colour no
// longer premultiplied, rounded as Cairo's PNG writer rounds it) otherwise. A plain PNG that any
// viewer opens. Rows are converted and compressed one at a time, so encoding holds no second
// copy of the image. Any thread, concurrently.
class PngEncoder {
public:
    // zlib's level: 1 is fastest, 9 smallest. Screenshots use kFastLevel, which costs a fraction
    // of the default level's time for files a little larger.
    static constexpr int kFastLevel = 1;
    static constexpr int kDefaultZlibLevel = 6;

    // How rows are filtered before zlib. Adaptive: one cheap filter at the fast levels, the best
    // of all five on each row above them; it pays on photos and gradients. None: rows as they
    // are, which on flat interface pixels encodes and decodes in about half the time and is no
    // larger (what a stream of the screen wants).
    enum class Filter { Adaptive, None };

    // The PNG bytes at `level` (clamped to 0..9), or nullopt for an empty buffer or when libspng
    // or memory fails.
    static std::optional<std::vector<uint8_t>>
    encode(const PixelBuffer& pixels, int level = kFastLevel, Filter filter = Filter::Adaptive);

    // Hands the PNG bytes to `sink` as they are made, in order, so that the file never exists
    // whole in memory; `sink` returns false to stop. False when encoding fails or `sink` did.
    static bool encodeTo(const PixelBuffer& pixels,
                         const std::function<bool(std::span<const uint8_t>)>& sink,
                         int level = kFastLevel, Filter filter = Filter::Adaptive);
};

} // namespace imageio
