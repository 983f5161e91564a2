// CGImage: stands for the pixels of a bitmap image, without holding them. UIImage makes one for
// each file- or pixel-backed image and owns it; the pixels themselves are decoded on demand
// through UIImage::decodedPixels. CGImageRef is a pointer to it, valid as long as the UIImage
// that handed it out lives (as the device's UIImage.CGImage is not retained for the caller).
// Immutable; any thread.
#pragma once

#include <cstddef>

class CGImage {
public:
    // The stored pixel size, before any orientation is applied.
    CGImage(size_t width, size_t height) : _width(width), _height(height) {}
    CGImage(const CGImage&) = delete;
    CGImage& operator=(const CGImage&) = delete;

    size_t width() const { return _width; }
    size_t height() const { return _height; }

private:
    size_t _width;
    size_t _height;
};

using CGImageRef = CGImage*;

// 0 for a null image, as on the device.
inline size_t CGImageGetWidth(const CGImage* image) {
    return image ? image->width() : 0;
}
inline size_t CGImageGetHeight(const CGImage* image) {
    return image ? image->height() : 0;
}
