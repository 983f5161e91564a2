#pragma once

#include "PhotoPlan.h"

#include <cstdint>
#include <vector>

namespace lumsim {

class DeviceFiles;

// The photo library that install generates in /var/mobile/Media/DCIM/100APPLE: 32 photos, enough
// to scroll the picker: JPEGs from 640 x 480 up to 12 megapixels in landscape and portrait, one
// portrait photo stored on its side with EXIF orientation 6, one PNG, and four HEIC photos (one
// of 12 megapixels) as a phone camera writes them. Each has its own hue and number
// (PhotoPainter).
class PhotoLibrary {
public:
    static constexpr const char* kDevicePath = "/var/mobile/Media/DCIM/100APPLE";

    // The photos, in file-name order.
    static const std::vector<PhotoPlan>& standardPhotos();

    // The encoded file of `plan`: JPEG at quality 0.9 (with the EXIF segment when its
    // orientation is not 1), PNG, or HEIC at quality 80. Throws SimError (kFailure) when
    // painting or encoding fails.
    static std::vector<uint8_t> encode(const PhotoPlan& plan);

    // Writes every standard photo that kDevicePath of `device` does not hold yet; photos already
    // there, the generated ones and any the user added, are left alone. Returns how many were
    // written. Throws SimError (kFailure) on failure.
    static int generate(const DeviceFiles& device);
};

} // namespace lumsim
