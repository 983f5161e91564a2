#pragma once

#include <ImageIO/PixelSize.h>

#include <string>

namespace lumsim {

// One picture of the generated photo library. Value type.
struct PhotoPlan {
    enum class Format { Jpeg, Png, Heic };

    std::string fileName;
    // Size as the photo is shown (upright), in pixels.
    int width = 0;
    int height = 0;
    // EXIF orientation of the stored pixels: 1, or 6 for a photo stored on its side (shown
    // turned 90 degrees clockwise), as a phone held upright stores it. JPEG only.
    int orientation = 1;
    Format format = Format::Jpeg;
    // The number drawn big in the middle, so a screenshot tells the photos apart.
    int number = 0;
    // Base hue of the background, in degrees.
    double hue = 0;

    // Size of the stored pixels: the upright size, with the sides swapped for orientation 6.
    imageio::PixelSize storedSize() const {
        return orientation == 6 ? imageio::PixelSize{height, width}
                                : imageio::PixelSize{width, height};
    }
};

} // namespace lumsim
