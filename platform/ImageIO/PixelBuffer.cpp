/*
 * Pixel memory is obtained only through allocate, which checks the size first, and then passes
 * from buffer to buffer by moves that keep size and pointer in step.
 */
#include <ImageIO/PixelBuffer.h>

#include <cstring>
#include <new>
#include <utility>

namespace imageio {

std::optional<PixelBuffer> PixelBuffer::allocate(PixelSize size) {
    // Must come before the multiplication below: it rules out negative sides, which would turn
    // into huge size_t values.
    if (!size.isWithinBudget()) return std::nullopt;
    // Left uninitialised: every caller overwrites all of it, and zeroing a 48 MB photo would
    // cost as much as a fast decode.
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow)
                                          uint8_t[size_t(size.width) * size_t(size.height) * 4]);
    if (!pixels) return std::nullopt;
    return PixelBuffer(size, std::move(pixels));
}

PixelBuffer::PixelBuffer(PixelSize size, std::unique_ptr<uint8_t[]> pixels)
    : _size(size), _pixels(std::move(pixels)) {}

// The source's size is zeroed along with its pointer, so its byteCount() is 0 and loops over it
// touch no memory.
PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : _size(std::exchange(other._size, PixelSize{})), _pixels(std::move(other._pixels)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
    if (this == &other) return *this;
    _size = std::exchange(other._size, PixelSize{});
    _pixels = std::move(other._pixels);
    return *this;
}

// memcpy reads the word from byte storage without breaking aliasing rules. In a buffer 10 wide,
// pixel (2, 1) starts at byte 40 + 8 = 48.
uint32_t PixelBuffer::pixel(int x, int y) const {
    uint32_t argb;
    std::memcpy(&argb, row(y) + size_t(x) * 4, 4);
    return argb;
}

void PixelBuffer::setPixel(int x, int y, uint32_t argb) {
    std::memcpy(row(y) + size_t(x) * 4, &argb, 4);
}

void PixelBuffer::fill(uint32_t argb) {
    const size_t count = size_t(_size.width) * size_t(_size.height);
    uint8_t* out = data();
    for (size_t i = 0; i < count; ++i)
        std::memcpy(out + i * 4, &argb, 4);
}

} // namespace imageio
