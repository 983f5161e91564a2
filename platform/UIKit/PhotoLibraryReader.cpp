/*
 * Walks a library two levels deep, folders and then the files in them, and picks photos by
 * extension alone. A folder that cannot be listed is skipped and the rest still count. Nothing is
 * sorted here, so the result keeps the order of the file manager's listings.
 */
#include <UIKit/PhotoLibraryReader.h>

#include <Foundation/NSFileManager.h>
#include <Foundation/NSLog.h>

#include <algorithm>
#include <cctype>

namespace uikit {

namespace {

std::string lowered(std::string text) {
    // tolower is undefined for negative values, which the bytes of a non-ASCII name can be where
    // char is signed; hence the unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isDirectory(NSFileManager* files, const std::string& path) {
    bool directory = false;
    return files->fileExistsAtPath_isDirectory(path, &directory) && directory;
}

} // namespace

bool PhotoLibraryReader::isPhotoName(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    // The last dot counts, so "a.b.JPG" gives "jpg"; ".jpg" has nothing before its dot and is
    // refused.
    if (dot == std::string::npos || dot == 0) return false;
    const std::string extension = lowered(fileName.substr(dot + 1));
    return extension == "jpg" || extension == "jpeg" || extension == "png" || extension == "heic";
}

std::vector<LibraryPhoto> PhotoLibraryReader::photos(const std::string& libraryPath) {
    std::vector<LibraryPhoto> photos;
    NSFileManager* files = NSFileManager::defaultManager();
    const auto folders = files->contentsOfDirectoryAtPath_error(libraryPath, nullptr);
    if (!folders) return photos;
    for (const std::string& folder : *folders) {
        const std::string folderPath = libraryPath + "/" + folder;
        if (!isDirectory(files, folderPath)) continue;
        const auto names = files->contentsOfDirectoryAtPath_error(folderPath, nullptr);
        if (!names) continue;
        for (const std::string& name : *names) {
            if (!isPhotoName(name)) continue;
            const std::string path = folderPath + "/" + name;
            // Asked only of names that passed, so a folder called "x.png" is left out without
            // querying every other file.
            if (isDirectory(files, path)) continue;
            photos.push_back({path, name});
        }
    }
    return photos;
}

Ref<UIImage> PhotoLibraryReader::loadPhoto(const LibraryPhoto& photo) {
    Ref<UIImage> image = UIImage::imageWithContentsOfFile(photo.devicePath);
    if (!image) NSLog("Photos: %@ cannot be shown; left out of the library", photo.fileName);
    return image;
}

} // namespace uikit
