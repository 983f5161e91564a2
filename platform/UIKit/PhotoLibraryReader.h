// PhotoLibraryReader: the photos of the device's library as the image picker lists them.
//
// The library is /var/mobile/Media/DCIM: camera folders (100APPLE, 101APPLE, ...) of photo
// files. A photo is a regular file whose name ends in .JPG, .JPEG, .PNG or .HEIC (any case) in
// one of those folders; the list is oldest first, as the camera numbers its files: folders in name
// order, and files in name order within each. Listing reads names only; nothing is opened, so
// a library of a thousand photos lists at the cost of its directories. Whether a photo's content
// can be shown is found when it is loaded (loadPhoto). Main thread, or any one thread at a time.
#pragma once

#include <UIKit/UIImage.h>
#include <objc/Ref.h>

#include <string>
#include <vector>

namespace uikit {

struct LibraryPhoto {
    std::string devicePath; // "/var/mobile/Media/DCIM/100APPLE/IMG_0003.JPG"
    std::string fileName;   // "IMG_0003.JPG"
};

class PhotoLibraryReader {
public:
    PhotoLibraryReader() = delete;

    static constexpr const char* kLibraryPath = "/var/mobile/Media/DCIM";

    // The photos under `libraryPath` (a device path), oldest first; empty when it is missing.
    static std::vector<LibraryPhoto> photos(const std::string& libraryPath = kLibraryPath);

    // The photo's image, as imageWithContentsOfFile reads it (bytes and header; nothing decoded),
    // or nil, with one log line naming the file, when it cannot be read or is not an image that
    // can be decoded.
    static Ref<UIImage> loadPhoto(const LibraryPhoto& photo);

    // True for a name the library lists (by its extension).
    static bool isPhotoName(const std::string& fileName);
};

} // namespace uikit
