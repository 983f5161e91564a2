/*
 * Exercises the file manager against a throwaway device root: creating, listing and removing
 * items, treating links as items of their own, and refusing paths that are not valid device paths.
 * Files and links are planted through the root helper or host calls and then examined through the
 * manager by device path. The first test is one long sequence whose later listings depend on
 * earlier writes and removals, so its steps cannot be reordered freely.
 */
#include <Foundation/NSFileManager.h>

#include <testing/TemporaryDeviceRoot.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::TemporaryDeviceRoot;

namespace {

TEST(NSFileManager, CreatesListsAndRemoves) {
    TemporaryDeviceRoot root;
    NSFileManager* fm = NSFileManager::defaultManager();
    // Repeated calls must return the same object.
    EXPECT_EQ(fm, NSFileManager::defaultManager());
    const std::string dir = "/var/NUV/Zentrova/Lumiora";
    Ref<NSError> error;

    EXPECT_FALSE(fm->fileExistsAtPath(dir));
    // Without intermediates the parent must exist.
    EXPECT_FALSE(fm->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
        dir, false, nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
    EXPECT_EQ(error->code(), NSFileNoSuchFileError);
    EXPECT_NE(error->localizedDescription().find(dir), std::string::npos);

    // Cleared so that the check after the successful call shows that success leaves the error
    // unset, rather than finding the old failure.
    error = nullptr;
    ASSERT_TRUE(fm->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
        dir, true, nullptr, &error));
    EXPECT_FALSE(error);
    bool isDirectory = false;
    EXPECT_TRUE(fm->fileExistsAtPath_isDirectory(dir, &isDirectory));
    EXPECT_TRUE(isDirectory);
    // Again: fine with intermediates, an error without.
    EXPECT_TRUE(fm->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
        dir, true, nullptr, nullptr));
    EXPECT_FALSE(fm->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
        dir, false, nullptr, &error));
    EXPECT_EQ(error->code(), NSFileWriteFileExistsError);

    for (const char* name : {"Wallpaper1.png", "defaultWallpaper.png", "Wallpaper0.png"})
        root.writeFile(dir + "/" + name, {0xff, 0xd8});
    ASSERT_TRUE(fm->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
        dir + "/sub/deeper", true, nullptr, nullptr));
    root.writeFile(dir + "/sub/deeper/file", {1});
    // The files were written in another order, so this expects a sorted list, with capitals before
    // small letters. It also names direct children alone: "sub" appears, but not "deeper" or the
    // file below it.
    EXPECT_EQ(fm->contentsOfDirectoryAtPath_error(dir, nullptr),
              (std::vector<std::string>{"Wallpaper0.png", "Wallpaper1.png", "defaultWallpaper.png",
                                        "sub"}));
    EXPECT_TRUE(fm->fileExistsAtPath_isDirectory(dir + "/Wallpaper0.png", &isDirectory));
    EXPECT_FALSE(isDirectory);
    EXPECT_TRUE(fm->fileExistsAtPath_isDirectory(dir + "/Wallpaper0.png", nullptr));

    // Files, and directories with everything in them.
    EXPECT_TRUE(fm->removeItemAtPath_error(dir + "/Wallpaper0.png", &error));
    EXPECT_FALSE(fm->fileExistsAtPath(dir + "/Wallpaper0.png"));
    EXPECT_TRUE(fm->removeItemAtPath_error(dir + "/sub", nullptr));
    EXPECT_FALSE(fm->fileExistsAtPath(dir + "/sub/deeper/file"));
    EXPECT_EQ(fm->contentsOfDirectoryAtPath_error(dir, nullptr),
              (std::vector<std::string>{"Wallpaper1.png", "defaultWallpaper.png"}));

    error = nullptr;
    EXPECT_FALSE(fm->removeItemAtPath_error(dir + "/Wallpaper0.png", &error));
    ASSERT_TRUE(error);
    // Removing a missing item gives NSFileNoSuchFileError, while listing a missing directory below
    // gives the separate read code, NSFileReadNoSuchFileError.
    EXPECT_EQ(error->code(), NSFileNoSuchFileError);
    EXPECT_FALSE(fm->removeItemAtPath_error(dir + "/Wallpaper0.png", nullptr));

    error = nullptr;
    EXPECT_EQ(fm->contentsOfDirectoryAtPath_error("/var/missing", &error), std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSFileReadNoSuchFileError);
    // An existing plain file is no directory, so listing it gives no value instead of an empty
    // list.
    EXPECT_EQ(fm->contentsOfDirectoryAtPath_error(dir + "/Wallpaper1.png", nullptr), std::nullopt);
    EXPECT_EQ(fm->contentsOfDirectoryAtPath_error("/", nullptr), std::vector<std::string>{"var"});
}

TEST(NSFileManager, SymbolicLinksAreRemovedNotFollowed) {
    TemporaryDeviceRoot root;
    NSFileManager* fm = NSFileManager::defaultManager();
    root.writeFile("/keep/target", {1});
    // Absolute links name device paths, as on the device.
    ASSERT_EQ(::symlink("/keep", root.host("/link").c_str()), 0);
    ASSERT_EQ(::symlink("/nowhere", root.host("/dangling").c_str()), 0);
    // The link is followed when it lies on the way to a file, and /keep is looked up inside the
    // device root.
    EXPECT_TRUE(fm->fileExistsAtPath("/link/target"));
    // Existence is judged by the link's target, so a dangling link counts as missing, yet it can
    // still be removed below.
    EXPECT_FALSE(fm->fileExistsAtPath("/dangling"));
    EXPECT_TRUE(fm->removeItemAtPath_error("/link", nullptr));
    EXPECT_TRUE(fm->removeItemAtPath_error("/dangling", nullptr));
    EXPECT_TRUE(fm->fileExistsAtPath("/keep/target"));
}

TEST(NSFileManager, PathsOutsideTheDeviceAreRefused) {
    TemporaryDeviceRoot root;
    NSFileManager* fm = NSFileManager::defaultManager();
    root.writeFile("/var/file", {1});
    // Taken as a bare host path, this names the file just written: with a root of /tmp/r it is
    // /var/../../tmp/r/var/file. As a device path its second dot-dot climbs above the root, so it
    // must be refused.
    const std::string escaping = "/var/../../" + root.path().substr(1) + "/var/file";
    Ref<NSError> error;
    EXPECT_FALSE(fm->fileExistsAtPath(escaping));
    EXPECT_FALSE(fm->fileExistsAtPath("var/file"));
    EXPECT_FALSE(fm->removeItemAtPath_error(escaping, &error));
    ASSERT_TRUE(error);
    // An invalid path has its own codes, distinct from a missing file: the write one for a
    // removal, the read one for a listing.
    EXPECT_EQ(error->code(), NSFileWriteInvalidFileNameError);
    EXPECT_FALSE(fm->removeItemAtPath_error("/", nullptr));
    error = nullptr;
    EXPECT_EQ(fm->contentsOfDirectoryAtPath_error("relative", &error), std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSFileReadInvalidFileNameError);
    EXPECT_FALSE(fm->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
        "/../x", true, nullptr, nullptr));
    // The file is still there after the refused removals of the escaping path and of "/".
    EXPECT_TRUE(fm->fileExistsAtPath("/var/file"));
    EXPECT_TRUE(fm->fileExistsAtPath("/"));
}

} // namespace
