#include "PhotoLibrary.h"

#include "DeviceFiles.h"
#include "ExifWriter.h"
#include "PhotoPainter.h"
#include <ImageIO/PngEncoder.h>
#include "SimError.h"

#include <ImageIO/JpegEncoder.h>

namespace lumsim {

const std::vector<PhotoPlan>& PhotoLibrary::standardPhotos() {
    using Format = PhotoPlan::Format;
    static const std::vector<PhotoPlan> photos = {
        {"IMG_0001.JPG", 640, 480, 1, Format::Jpeg, 1, 210},
        {"IMG_0002.JPG", 1920, 1080, 1, Format::Jpeg, 2, 25},
        {"IMG_0003.JPG", 3024, 4032, 1, Format::Jpeg, 3, 130},
        {"IMG_0004.JPG", 4032, 3024, 1, Format::Jpeg, 4, 275},
        {"IMG_0005.JPG", 3024, 4032, 6, Format::Jpeg, 5, 340},
        {"IMG_0006.PNG", 1170, 2532, 1, Format::Png, 6, 55},
    };
    return photos;
}

std::vector<uint8_t> PhotoLibrary::encode(const PhotoPlan& plan) {
    auto pixels = imageio::PixelBuffer::allocate(plan.storedSize());
    if (!pixels) throw SimError("cannot allocate " + plan.fileName);
    if (!PhotoPainter::paint(*pixels, plan)) throw SimError("cannot draw " + plan.fileName);
    std::optional<std::vector<uint8_t>> bytes;
    if (plan.format == PhotoPlan::Format::Png) {
        bytes = imageio::PngEncoder::encode(*pixels);
    } else {
        // The pixels are already stored turned; encode them as they are and let the EXIF
        // segment say how to show them.
        bytes = imageio::JpegEncoder::encode(*pixels, 0.9);
        if (bytes && plan.orientation != 1)
            bytes = ExifWriter::withOrientation(*bytes, plan.orientation);
    }
    if (!bytes) throw SimError("cannot encode " + plan.fileName);
    return std::move(*bytes);
}

int PhotoLibrary::generate(const DeviceFiles& device) {
    int written = 0;
    for (const PhotoPlan& plan : standardPhotos()) {
        const std::string file = std::string(kDevicePath) + "/" + plan.fileName;
        if (device.exists(file)) continue;
        device.write(file, encode(plan));
        ++written;
    }
    return written;
}

} // namespace lumsim
