// Every image the device shows (wallpapers, the fallback, library photos, a pane's icon) is read
// inside the device root: what is planted at its path, a link out, a FIFO, a folder linked
// elsewhere, is either resolved as the device resolves it or not shown, and never blocks.
#include "image_fixtures.h"

#include <ImageIO/DecodedImageCache.h>
#include <ImageIO/PixelSize.h>
#include <UIKit/ImageDigestMemo.h>
#include <UIKit/UIImage.h>

#include <testing/Deadline.h>
#include <testing/HostFiles.h>
#include <testing/TemporaryDirectory.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace uikit::test;
using imageio::PixelSize;

namespace fs = std::filesystem;

// A good image inside the device, and one of another size outside it: an image of the outside
// size on the screen would be a file read through a link out.
constexpr PixelSize kInsideSize{48, 32};
constexpr PixelSize kOutsideSize{77, 55};
constexpr const char* kInsidePhoto = "/var/mobile/Media/Inside/IMG_0009.JPG";
constexpr const char* kInsideFolder = "/var/mobile/Media/Real";

enum class Plant {
    AbsoluteLinkOut, // a link naming the outside file by its host path
    ClimbingLinkOut, // "../../.." far enough to leave the root on the host
    AbsoluteLinkIn,  // a link naming a device path: the device resolves it inside
    FolderLinkedOut, // the file's folder is a link to an outside folder holding that name
    FolderLinkedIn,  // the folder is a link to a device folder holding that name
    LinkLoop,        // a link to itself
    Fifo,            // would block a plain open for ever
    Directory,       // where a file is meant
    Truncated,       // the image cut inside its header
};

struct Case {
    const char* name;
    Plant plant;
    bool shown; // with the inside image's size
};

const char* const kSurfaces[] = {
    "/var/NUV/Zentrova/Lumiora/Wallpaper0.png",
    "/var/NUV/Zentrova/Lumiora/defaultWallpaper.png",
    "/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG",
    "/var/NUV/Zentrova/Preferences/LumioraPrefs.bundle/Assets/Images/icon.png",
};

const Case kCases[] = {
    {"absolute link out of the root", Plant::AbsoluteLinkOut, false},
    {"link climbing out of the root", Plant::ClimbingLinkOut, false},
    {"absolute link to a file inside the device", Plant::AbsoluteLinkIn, true},
    {"folder linked out of the root", Plant::FolderLinkedOut, false},
    {"folder linked to a folder inside the device", Plant::FolderLinkedIn, true},
    {"link to itself", Plant::LinkLoop, false},
    {"FIFO", Plant::Fifo, false},
    {"directory", Plant::Directory, false},
    {"truncated image", Plant::Truncated, false},
};

// "../" enough times to climb past the root and every folder above it on the host, then down to
// `outsideFile`.
std::string climbingTarget(const fs::path& outsideFile) {
    std::string target;
    for (int i = 0; i < 40; ++i)
        target += "../";
    return target + outsideFile.relative_path().string();
}

void plant(const TemporaryDeviceRoot& root, const std::string& devicePath, Plant kind,
           const fs::path& outside) {
    const fs::path host = root.host(devicePath);
    const fs::path folder = host.parent_path();
    const std::string name = host.filename().string();
    const Bytes insideImage = jpegOf(kInsideSize.width, kInsideSize.height);
    root.writeFile(kInsidePhoto, insideImage);
    // The outside folder holds the outside image under the surface's own name.
    ASSERT_TRUE(testsupport::writeHostFile(outside / name,
                                           jpegOf(kOutsideSize.width, kOutsideSize.height)));
    if (kind != Plant::FolderLinkedOut && kind != Plant::FolderLinkedIn)
        fs::create_directories(folder);
    switch (kind) {
    case Plant::AbsoluteLinkOut:
        fs::create_symlink(outside / name, host);
        break;
    case Plant::ClimbingLinkOut:
        fs::create_symlink(climbingTarget(outside / name), host);
        break;
    case Plant::AbsoluteLinkIn:
        fs::create_symlink(kInsidePhoto, host);
        break;
    case Plant::FolderLinkedOut:
        fs::create_directories(folder.parent_path());
        fs::create_directory_symlink(outside, folder);
        break;
    case Plant::FolderLinkedIn:
        root.writeFile(std::string(kInsideFolder) + "/" + name, insideImage);
        fs::create_directories(folder.parent_path());
        fs::create_directory_symlink(kInsideFolder, folder);
        break;
    case Plant::LinkLoop:
        fs::create_symlink(name, host);
        break;
    case Plant::Fifo:
    case Plant::Directory:
        ASSERT_TRUE(testsupport::plantHostFile(host, kind == Plant::Fifo
                                                         ? testsupport::Planted::Fifo
                                                         : testsupport::Planted::Directory));
        break;
    case Plant::Truncated:
        root.writeFile(devicePath, Bytes(insideImage.begin(), insideImage.begin() + 40));
        break;
    }
}

TEST(ImagesInsideTheRoot, WhatIsPlantedAtAnImagePathIsShownOnlyWhenItIsInsideTheDevice) {
    for (const char* surface : kSurfaces) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(surface) + ": " + c.name);
            imageio::DecodedImageCache::shared().removeAll();
            uikit::ImageDigestMemo::shared().removeAll();
            TemporaryDeviceRoot root;
            testsupport::TemporaryDirectory outside("lum-image-outside");
            plant(root, surface, c.plant, outside.path());
            if (HasFatalFailure()) return;
            const std::vector<std::string> before = testsupport::listHostTree(outside.path());
            ASSERT_FALSE(before.empty());

            // In a child under a deadline: a FIFO opened as a plain file would never return.
            const std::string path = surface;
            const bool shown = c.shown;
            const int status = testsupport::runWithinDeadline([&] {
                Ref<UIImage> image = UIImage::imageWithContentsOfFile(path);
                if (!shown) return !image;
                return image && image->pixelSize() == kInsideSize &&
                       image->decodedPixels(0, 0) != nullptr;
            });
            EXPECT_EQ(status, 0) << (status < 0 ? "blocked or crashed" : "wrong outcome");
            EXPECT_EQ(testsupport::listHostTree(outside.path()), before);
        }
    }
}

} // namespace
