/*
 * Runs the install command against temporary device roots and checks on the host's file system
 * what it laid out. The fixture gives each of its tests a fresh root and a helper that expects a
 * silent success; tests that may see a refusal call SimProcess directly and look at the exit code
 * and stderr. Several tests install more than once: the first run makes a complete root, the test
 * then changes, removes or replaces files in it, and the next run shows what is refreshed, kept,
 * made again or refused.
 */
#include "PhotoLibrary.h"
#include <testing/HostFiles.h>
#include <testing/SimProcess.h>
#include <testing/TemporaryDirectory.h>

#include <ImageIO/ImageHeader.h>

#include <cstdlib>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <set>
#include <sys/stat.h>

namespace lumsim {
namespace {

using namespace testsupport;

namespace fs = std::filesystem;

const fs::path kStage = LUM_DEVICE_STAGE;

// The number of pages and icons per page of an icon state, read with libplist.
std::vector<size_t> iconPageSizes(const fs::path& file) {
    // An unreadable file, or one without iconLists, gives an empty vector and no failure here, so
    // callers must check the number of pages before they index.
    const std::string bytes = readHostFile(file).value_or("");
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), uint32_t(bytes.size()), &root);
    std::vector<size_t> sizes;
    plist_t lists = root ? plist_dict_get_item(root, "iconLists") : nullptr;
    for (uint32_t i = 0; lists && i < plist_array_get_size(lists); ++i)
        sizes.push_back(plist_array_get_size(plist_array_get_item(lists, i)));
    if (root) plist_free(root);
    return sizes;
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The stage must hold at least the object runtime, or "everything was copied" proves
        // nothing.
        ASSERT_TRUE(fs::is_regular_file(kStage / "usr/lib/libobjc.A.dylib"))
            << "build the device libraries first";
    }

    // The ASSERT ends only this helper, not the test that called it, so the test goes on with its
    // own checks after a failed install. Text on stderr counts as a failure even with exit code 0.
    void install(const std::vector<std::string>& options = {}) {
        SimResult result = SimProcess::install(root.path(), options);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
    }

    TemporaryDirectory root{"lumsim-install"};
};

TEST_F(InstallTest, LaysOutTheWholeStageAndTheDeviceData) {
    install({"--pages", "4"});

    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kStage)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        // usr/lib/libobjc.A.dylib below the stage must turn up at usr/lib/libobjc.A.dylib below
        // the root. The walk covers the stage alone, so files that are only in the root go
        // unnoticed.
        fs::path relative = entry.path().lexically_relative(kStage);
        SCOPED_TRACE(relative);
        fs::path copied = root / relative;
        ASSERT_TRUE(fs::is_regular_file(copied));
        EXPECT_EQ(fs::file_size(copied), entry.file_size());
        EXPECT_EQ(fs::status(copied).permissions(), entry.status().permissions());
    }
    EXPECT_GT(files, 0);

    EXPECT_EQ(readHostFile(root / ".lumiora-device"), "screen=390x844@3\n");
    EXPECT_TRUE(fs::is_directory(root / "var/NUV/Zentrova/Lumiora"));
    EXPECT_TRUE(fs::is_directory(root / "var/mobile/Library/Preferences"));

    std::vector<size_t> pages =
        iconPageSizes(root / "var/mobile/Library/SpringBoard/IconState.plist");
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0], 20u);
    for (size_t i = 1; i < pages.size(); ++i)
        EXPECT_LT(pages[i], pages[0]);
}

TEST_F(InstallTest, PhotoLibraryHoldsSizesUpTo12MegapixelsARotatedPhotoAPngAndHeicPhotos) {
    install();
    fs::path dcim = root / "var/mobile/Media/DCIM/100APPLE";
    int rotated = 0, png = 0, heic = 0, portrait = 0, landscape = 0;
    uint64_t largest = 0, largestHeic = 0;
    // Holds whole file contents, not hashes, so a size equal to the number of photos proves that
    // no two files are the same.
    std::set<std::string> digests;
    for (const PhotoPlan& plan : PhotoLibrary::standardPhotos()) {
        SCOPED_TRACE(plan.fileName);
        const std::optional<std::string> bytes = readHostFile(dcim / plan.fileName);
        ASSERT_TRUE(bytes);
        auto header = imageio::ImageHeader::read(
            std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
        ASSERT_TRUE(header);
        // The plan gives the size as shown. A photo stored as 4000x3000 with orientation 6 lies a
        // quarter turn from upright, so its upright size is 3000x4000.
        imageio::PixelSize upright = header->uprightSize();
        EXPECT_EQ(upright, (imageio::PixelSize{plan.width, plan.height}));
        largest = std::max(largest, uint64_t(upright.width) * uint64_t(upright.height));
        if (header->orientation == 6) {
            ++rotated;
            EXPECT_GT(header->width, header->height) << "stored on its side";
            EXPECT_LT(upright.width, upright.height) << "shown upright";
        } else {
            EXPECT_EQ(header->orientation, 1);
        }
        png += header->format == imageio::ImageFormat::Png;
        if (header->format == imageio::ImageFormat::Heic) {
            ++heic;
            largestHeic = std::max(largestHeic, uint64_t(upright.width) * uint64_t(upright.height));
        }
        portrait += upright.height > upright.width;
        landscape += upright.width > upright.height;
        digests.insert(*bytes);
    }
    EXPECT_EQ(rotated, 1);
    EXPECT_EQ(png, 1);
    EXPECT_GE(heic, 3);
    EXPECT_GT(largestHeic, 12'000'000u);
    // Enough to scroll the picker's grid.
    EXPECT_GE(PhotoLibrary::standardPhotos().size(), 30u);
    EXPECT_GE(portrait, 2);
    EXPECT_GE(landscape, 2);
    // The range leaves room for a 4032x3024 photo, which has 12,192,768 pixels.
    EXPECT_GT(largest, 12'000'000u);
    EXPECT_LE(largest, 12'200'000u);
    EXPECT_EQ(digests.size(), PhotoLibrary::standardPhotos().size());
}

TEST_F(InstallTest, CustomScreenGoesIntoTheMarker) {
    install({"--screen", "375.5x812@2"});
    EXPECT_EQ(readHostFile(root / ".lumiora-device"), "screen=375.5x812@2\n");
}

TEST_F(InstallTest, ReinstallRefreshesProgramsAndKeepsUserData) {
    install({"--pages", "2", "--screen", "320x568@2"});
    const fs::path prefs = root / "var/mobile/Library/Preferences/com.example.tweak.plist";
    const fs::path wallpaper = root / "var/NUV/Zentrova/Lumiora/page-0.jpg";
    const fs::path myPhoto = root / "var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG";
    const fs::path iconState = root / "var/mobile/Library/SpringBoard/IconState.plist";
    const fs::path library = root / "usr/lib/libobjc.A.dylib";
    ASSERT_TRUE(writeHostFile(prefs, "settings the user chose"));
    ASSERT_TRUE(writeHostFile(wallpaper, "a wallpaper the user picked"));
    ASSERT_TRUE(writeHostFile(myPhoto, "a photo the user replaced"));
    ASSERT_TRUE(writeHostFile(library, "stale library"));
    const std::optional<std::string> iconStateBefore = readHostFile(iconState);
    // Without this check the later comparison would also hold if the file were missing both times,
    // since two empty optionals are equal.
    ASSERT_TRUE(iconStateBefore);

    // The icon state exists by now, so --pages 5 must not touch it and it keeps its 2 pages. No
    // --screen is given, which must leave 320x568@2 in the marker and not bring back the default
    // 390x844@3.
    install({"--pages", "5"});
    EXPECT_EQ(readHostFile(prefs), "settings the user chose");
    EXPECT_EQ(readHostFile(wallpaper), "a wallpaper the user picked");
    EXPECT_EQ(readHostFile(myPhoto), "a photo the user replaced");
    EXPECT_EQ(readHostFile(iconState), iconStateBefore);
    EXPECT_EQ(iconPageSizes(iconState).size(), 2u);
    EXPECT_EQ(readHostFile(library), readHostFile(kStage / "usr/lib/libobjc.A.dylib"));
    EXPECT_EQ(readHostFile(root / ".lumiora-device"), "screen=320x568@2\n");

    install({"--screen", "430x932@3"});
    EXPECT_EQ(readHostFile(root / ".lumiora-device"), "screen=430x932@3\n");
    EXPECT_EQ(readHostFile(prefs), "settings the user chose");
}

TEST_F(InstallTest, MissingPhotosAndIconStateAreMadeAgain) {
    install();
    fs::path photo = root / "var/mobile/Media/DCIM/100APPLE/IMG_0006.PNG";
    const std::optional<std::string> original = readHostFile(photo);
    ASSERT_TRUE(original);
    fs::remove(photo);
    fs::remove(root / "var/mobile/Library/SpringBoard/IconState.plist");
    // With the icon state gone, the page count takes effect again, unlike in a reinstall over an
    // existing one.
    install({"--pages", "6"});
    // The photo must come back byte for byte, so the way it is made may not depend on the time or
    // on chance.
    EXPECT_EQ(readHostFile(photo), original);
    EXPECT_EQ(iconPageSizes(root / "var/mobile/Library/SpringBoard/IconState.plist").size(), 6u);
}

// Everything below `directory`, as relative paths, symbolic links not followed.
std::set<std::string> contentsOf(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        names.insert(entry.path().lexically_relative(directory).string());
    return names;
}

// A reinstall over a root in which a folder or file was replaced by a symbolic link: the link
// resolves inside the root, as on the device, so nothing outside the root is written, whether
// the install then succeeds (the link leads somewhere inside) or fails (it leads nowhere inside).
TEST_F(InstallTest, SymbolicLinksInTheRootNeverLeadAWriteOutOfIt) {
    install();
    TemporaryDirectory outside{"lumsim-outside"};
    ASSERT_TRUE(writeHostFile(outside / "victim", "outside the root"));
    fs::create_directories(root / "var/mobile/Media/Elsewhere");
    const std::string out = outside.path().string();
    struct Case {
        const char* name;
        const char* link;    // in the root, replaced by the link
        std::string target;  // what the link holds
        bool installs;       // else one line naming the folder that cannot be made
        const char* written; // with `installs`: where the write went, inside the root
    };
    // Targets are read as if the root were /. The absolute folder outside, or the climb with ..,
    // then names a path below the root that does not exist, so the folder cannot be made and the
    // install ends with status 1. /var/mobile/Media/Elsewhere does exist below the root, so the
    // photos land there. A link in place of a single file gives way to a regular file, and victim
    // keeps its text.
    const Case cases[] = {
        {"usr/lib to an absolute folder outside", "usr/lib", out, false, nullptr},
        {"DCIM to an absolute folder outside", "var/mobile/Media/DCIM", out, false, nullptr},
        {"DCIM climbing out with ..", "var/mobile/Media/DCIM",
         "../../../../../../../../../../../.." + out, false, nullptr},
        {"the icon state's folder outside", "var/mobile/Library/SpringBoard", out, false, nullptr},
        {"DCIM to an absolute folder inside", "var/mobile/Media/DCIM",
         "/var/mobile/Media/Elsewhere", true, "var/mobile/Media/Elsewhere/100APPLE/IMG_0001.JPG"},
        {"a library linked to a file outside", "usr/lib/libobjc.A.dylib", out + "/victim", true,
         "usr/lib/libobjc.A.dylib"},
        {"the marker linked to a file outside", ".lumiora-device", out + "/victim", true,
         ".lumiora-device"},
    };
    // Holds names only; a change to what victim contains is caught by reading it after each case.
    const std::set<std::string> before = contentsOf(outside.path());
    const std::string marker = readHostFile(root / ".lumiora-device").value_or("");
    ASSERT_FALSE(marker.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker linked outside must still read as one, or the root is refused as foreign.
        const bool isMarker = std::string(c.link) == ".lumiora-device";
        const std::string victim = isMarker ? marker : "outside the root";
        ASSERT_TRUE(writeHostFile(outside / "victim", victim));
        const fs::path link = root / c.link;
        // The real file or folder is set aside under another name and put back at the end of the
        // round, so each case starts with just its own link in the root.
        fs::rename(link, root / "set-aside");
        fs::create_symlink(c.target, link);
        SimResult result = SimProcess::install(root.path());
        if (c.installs) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            // symlink_status looks at the path itself, so a link left in place would fail here
            // even if it led to a regular file.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / c.written))) << c.written;
        } else {
            EXPECT_EQ(result.exitCode, 1) << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            EXPECT_NE(result.err.find((root / c.link).string()), std::string::npos) << result.err;
        }
        EXPECT_EQ(contentsOf(outside.path()), before);
        EXPECT_EQ(readHostFile(outside / "victim"), victim);
        // Removes the link, or the regular file that has taken its place, but not what the link
        // leads to.
        fs::remove(link);
        fs::rename(root / "set-aside", link);
    }
}

// Install opens nothing that could block and replaces no FIFO, directory or device: a FIFO in
// a program file's place is refused with one line, one in the user's data is left alone.
TEST_F(InstallTest, PlantedFifosNeitherBlockNorGetReplaced) {
    install();
    struct Case {
        const char* name;
        const char* fifo;
        bool installs;
        const char* says;
    };
    // With installs set the run must succeed, and says is null because no message is looked for.
    // Otherwise the run must fail with a single line that contains says.
    const Case cases[] = {
        {"a library", "usr/lib/libobjc.A.dylib", false, ": not a regular file"},
        {"the icon state", "var/mobile/Library/SpringBoard/IconState.plist", true, nullptr},
        {"a photo", "var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG", true, nullptr},
        {"the marker", ".lumiora-device", false, "is not a device root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path fifo = root / c.fifo;
        fs::rename(fifo, root / "set-aside");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        // Opening a FIFO to read waits for a writer, and there is none here, so the run is given a
        // limit of 60 seconds. The fixture's install would not do, as it expects success.
        SimResult result = SimProcess::run({"install", "--root", root.path().string()}, "",
                                           std::chrono::seconds(60));
        if (c.installs) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
        } else {
            EXPECT_NE(result.exitCode, 0);
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        }
        // Checked after both outcomes: neither a refusal nor a success may remove the FIFO or put
        // a file in its place.
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
        fs::remove(fifo);
        fs::rename(root / "set-aside", fifo);
    }
}

// Uses no fixture, since the fixture's root directory already exists. Here a, a/b and a/b/device
// are all absent and install has to make them.
TEST(InstallNewRootTest, CreatesMissingParentDirectories) {
    TemporaryDirectory parent;
    fs::path root = parent / "a/b/device";
    SimResult result = SimProcess::install(root);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::is_regular_file(root / ".lumiora-device"));
    EXPECT_TRUE(fs::is_directory(root / "var/mobile/Media/DCIM/100APPLE"));
}

} // namespace
} // namespace lumsim
