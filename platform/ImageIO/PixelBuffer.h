#pragma once

#include <ImageIO/PixelSize.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace imageio {

// Decoded pixels in Cairo's CAIRO_FORMAT_ARGB32 layout: each pixel one native-endian 32-bit
// word 0xAARRGGBB, colour premultiplied by alpha, rows top to bottom, stride = width * 4.
// The buffer owns its memory. Movable, not copyable; a moved-from buffer is empty (0 x 0, no
// data). Not synchronised: share it read-only (as the cache does, through shared_ptr<const>).
class PixelBuffer {
public:
    // Allocates an uninitialised buffer. Returns nullopt for a size that is not positive or is
    // above kMaxPixelCount, and when memory is exhausted (never throws).
    static std::optional<PixelBuffer> allocate(PixelSize size);

    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    ~PixelBuffer() = default;

    int width() const { return _size.width; }
    int height() const { return _size.height; }
    PixelSize size() const { return _size; }
    // Bytes from one row to the next.
    int stride() const { return _size.width * 4; }
    size_t byteCount() const { return size_t(stride()) * size_t(_size.height); }

    uint8_t* data() { return _pixels.get(); }
    const uint8_t* data() const { return _pixels.get(); }
    uint8_t* row(int y) { return _pixels.get() + size_t(y) * size_t(stride()); }
    const uint8_t* row(int y) const { return _pixels.get() + size_t(y) * size_t(stride()); }

    // One pixel as its 0xAARRGGBB word. x and y must be inside the buffer (unchecked).
    uint32_t pixel(int x, int y) const;
    void setPixel(int x, int y, uint32_t argb);
    // Sets every pixel to `argb`.
    void fill(uint32_t argb);

private:
    PixelBuffer(PixelSize size, std::unique_ptr<uint8_t[]> pixels);

    PixelSize _size;
    std::unique_ptr<uint8_t[]> _pixels;
};

} // namespace imageio
