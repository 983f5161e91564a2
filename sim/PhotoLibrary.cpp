/*
 * Turns a fixed table of picture plans into image files on a device. generate walks the table in
 * order and passes over each plan whose path already exists. For the others, encode allocates a
 * buffer of the stored size, has PhotoPainter draw into it and hands it to the encoder of the
 * plan's format. One picture is held in memory at a time. Any failure ends the run with a
 * SimError, and since nothing here removes the files written before it, a later run goes on with
 * those still absent.
 */
#include "PhotoLibrary.h"

#include "DeviceFiles.h"
#include "ExifWriter.h"
#include "PhotoPainter.h"
#include "SimError.h"

#include <ImageIO/HeifEncoder.h>
#include <ImageIO/JpegEncoder.h>
#include <ImageIO/PngEncoder.h>

namespace lumsim {

const std::vector<PhotoPlan>& PhotoLibrary::standardPhotos() {
    using Format = PhotoPlan::Format;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The values fill PhotoPlan's fields in their declared order: name, shown width, shown
    // height, orientation, format, number, hue. Reordering those fields would change the meaning
    // of each row. IMG_0005 is shown as 3024 x 4032 but stored as 4032 x 3024, because its
    // orientation is 6.
    static const std::vector<PhotoPlan> photos = {
        {"IMG_0001.JPG", 640, 480, 1, Format::Jpeg, 1, 210},
        {"IMG_0002.JPG", 1920, 1080, 1, Format::Jpeg, 2, 25},
        {"IMG_0003.JPG", 3024, 4032, 1, Format::Jpeg, 3, 130},
        {"IMG_0004.JPG", 4032, 3024, 1, Format::Jpeg, 4, 275},
        {"IMG_0005.JPG", 3024, 4032, 6, Format::Jpeg, 5, 340},
        {"IMG_0006.PNG", 1170, 2532, 1, Format::Png, 6, 55},
        {"IMG_0007.HEIC", 4032, 3024, 1, Format::Heic, 7, 160},
        {"IMG_0008.JPG", 1600, 1200, 1, Format::Jpeg, 8, 300},
        {"IMG_0009.JPG", 1200, 1600, 1, Format::Jpeg, 9, 80},
        {"IMG_0010.JPG", 1920, 1080, 1, Format::Jpeg, 10, 190},
        {"IMG_0011.JPG", 1600, 1200, 1, Format::Jpeg, 11, 5},
        {"IMG_0012.HEIC", 1920, 1440, 1, Format::Heic, 12, 235},
        {"IMG_0013.JPG", 1200, 1600, 1, Format::Jpeg, 13, 110},
        {"IMG_0014.JPG", 1600, 1200, 1, Format::Jpeg, 14, 320},
        {"IMG_0015.JPG", 1080, 1920, 1, Format::Jpeg, 15, 45},
        {"IMG_0016.JPG", 1600, 1200, 1, Format::Jpeg, 16, 250},
        {"IMG_0017.JPG", 1200, 1600, 1, Format::Jpeg, 17, 145},
        {"IMG_0018.HEIC", 1440, 1920, 1, Format::Heic, 18, 15},
        {"IMG_0019.JPG", 1600, 1200, 1, Format::Jpeg, 19, 200},
        {"IMG_0020.JPG", 1920, 1080, 1, Format::Jpeg, 20, 285},
        {"IMG_0021.JPG", 1200, 1600, 1, Format::Jpeg, 21, 65},
        {"IMG_0022.JPG", 1600, 1200, 1, Format::Jpeg, 22, 175},
        {"IMG_0023.JPG", 1600, 1200, 1, Format::Jpeg, 23, 350},
        {"IMG_0024.JPG", 1200, 1600, 1, Format::Jpeg, 24, 95},
        {"IMG_0025.HEIC", 2048, 1536, 1, Format::Heic, 25, 265},
        {"IMG_0026.JPG", 1600, 1200, 1, Format::Jpeg, 26, 35},
        {"IMG_0027.JPG", 1080, 1920, 1, Format::Jpeg, 27, 220},
        {"IMG_0028.JPG", 1600, 1200, 1, Format::Jpeg, 28, 125},
        {"IMG_0029.JPG", 1200, 1600, 1, Format::Jpeg, 29, 310},
        {"IMG_0030.JPG", 1920, 1080, 1, Format::Jpeg, 30, 180},
        {"IMG_0031.JPG", 1600, 1200, 1, Format::Jpeg, 31, 60},
        {"IMG_0032.JPG", 4032, 3024, 1, Format::Jpeg, 32, 245},
    };
    return photos;
}

std::vector<uint8_t> PhotoLibrary::encode(const PhotoPlan& plan) {
    auto pixels = imageio::PixelBuffer::allocate(plan.storedSize());
    if (!pixels) throw SimError("cannot allocate " + plan.fileName);
    if (!PhotoPainter::paint(*pixels, plan)) throw SimError("cannot draw " + plan.fileName);
    // Stays empty until an encoder succeeds, so the one check after the branches covers all three
    // formats.
    std::optional<std::vector<uint8_t>> bytes;
    if (plan.format == PhotoPlan::Format::Png) {
        bytes = imageio::PngEncoder::encode(*pixels);
    } else if (plan.format == PhotoPlan::Format::Heic) {
        // This encoder takes its quality on another scale than the JPEG one below: 80 here, 0.9
        // there.
        bytes = imageio::HeifEncoder::encode(*pixels, 80);
    } else {
        // The pixels are already stored turned; encode them as they are and let the EXIF
        // segment say how to show them.
        bytes = imageio::JpegEncoder::encode(*pixels, 0.9);
        // Only this branch writes the orientation into the file, which is why a plan with
        // orientation 6 has to be a JPEG. The test of bytes comes first because a failed encode
        // leaves nothing to add the segment to.
        if (bytes && plan.orientation != 1)
            bytes = ExifWriter::withOrientation(*bytes, plan.orientation);
    }
    if (!bytes) throw SimError("cannot encode " + plan.fileName);
    // Without the move the whole encoded file would be copied, since *bytes is not itself a
    // temporary.
    return std::move(*bytes);
}

int PhotoLibrary::generate(const DeviceFiles& device) {
    int written = 0;
    for (const PhotoPlan& plan : standardPhotos()) {
        const std::string file = std::string(kDevicePath) + "/" + plan.fileName;
        // Decided by name alone and before encoding, so a skipped photo costs no drawing, and a
        // changed plan does not replace a file that is already there.
        if (device.exists(file)) continue;
        device.write(file, encode(plan));
        ++written;
    }
    return written;
}

} // namespace lumsim
