#include "PhotoLibrary.h"
#include "sim/tests/SimProcess.h"
#include "sim/tests/TemporaryDirectory.h"

#include <ImageIO/ImageHeader.h>

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <plist/plist.h>
#include <set>

namespace lumsim::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kStage = LUM_DEVICE_STAGE;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The number of pages and icons per page of an icon state, read with libplist.
std::vector<size_t> iconPageSizes(const fs::path& file) {
    std::string bytes = readFile(file);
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
        fs::path relative = entry.path().lexically_relative(kStage);
        SCOPED_TRACE(relative);
        fs::path copied = root / relative;
        ASSERT_TRUE(fs::is_regular_file(copied));
        EXPECT_EQ(fs::file_size(copied), entry.file_size());
        EXPECT_EQ(fs::status(copied).permissions(), entry.status().permissions());
    }
    EXPECT_GT(files, 0);

    EXPECT_EQ(readFile(root / ".lumiora-device"), "screen=390x844@3\n");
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
    std::set<std::string> digests;
    for (const PhotoPlan& plan : PhotoLibrary::standardPhotos()) {
        SCOPED_TRACE(plan.fileName);
        std::string bytes = readFile(dcim / plan.fileName);
        auto header = imageio::ImageHeader::read(
            std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(header);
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
        digests.insert(bytes);
    }
    EXPECT_EQ(rotated, 1);
    EXPECT_EQ(png, 1);
    EXPECT_GE(heic, 3);
    EXPECT_GT(largestHeic, 12'000'000u);
    // Enough to scroll the picker's grid.
    EXPECT_GE(PhotoLibrary::standardPhotos().size(), 30u);
    EXPECT_GE(portrait, 2);
    EXPECT_GE(landscape, 2);
    EXPECT_GT(largest, 12'000'000u);
    EXPECT_LE(largest, 12'200'000u);
    EXPECT_EQ(digests.size(), PhotoLibrary::standardPhotos().size());
}

TEST_F(InstallTest, CustomScreenGoesIntoTheMarker) {
    install({"--screen", "375.5x812@2"});
    EXPECT_EQ(readFile(root / ".lumiora-device"), "screen=375.5x812@2\n");
}

TEST_F(InstallTest, ReinstallRefreshesProgramsAndKeepsUserData) {
    install({"--pages", "2", "--screen", "320x568@2"});
    const fs::path prefs = root / "var/mobile/Library/Preferences/com.example.tweak.plist";
    const fs::path wallpaper = root / "var/NUV/Zentrova/Lumiora/page-0.jpg";
    const fs::path myPhoto = root / "var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG";
    const fs::path iconState = root / "var/mobile/Library/SpringBoard/IconState.plist";
    const fs::path library = root / "usr/lib/libobjc.A.dylib";
    writeFile(prefs, "settings the user chose");
    writeFile(wallpaper, "a wallpaper the user picked");
    writeFile(myPhoto, "a photo the user replaced");
    writeFile(library, "stale library");
    std::string iconStateBefore = readFile(iconState);

    install({"--pages", "5"});
    EXPECT_EQ(readFile(prefs), "settings the user chose");
    EXPECT_EQ(readFile(wallpaper), "a wallpaper the user picked");
    EXPECT_EQ(readFile(myPhoto), "a photo the user replaced");
    EXPECT_EQ(readFile(iconState), iconStateBefore);
    EXPECT_EQ(iconPageSizes(iconState).size(), 2u);
    EXPECT_EQ(readFile(library), readFile(kStage / "usr/lib/libobjc.A.dylib"));
    EXPECT_EQ(readFile(root / ".lumiora-device"), "screen=320x568@2\n");

    install({"--screen", "430x932@3"});
    EXPECT_EQ(readFile(root / ".lumiora-device"), "screen=430x932@3\n");
    EXPECT_EQ(readFile(prefs), "settings the user chose");
}

TEST_F(InstallTest, MissingPhotosAndIconStateAreMadeAgain) {
    install();
    fs::path photo = root / "var/mobile/Media/DCIM/100APPLE/IMG_0006.PNG";
    std::string original = readFile(photo);
    fs::remove(photo);
    fs::remove(root / "var/mobile/Library/SpringBoard/IconState.plist");
    install({"--pages", "6"});
    EXPECT_EQ(readFile(photo), original);
    EXPECT_EQ(iconPageSizes(root / "var/mobile/Library/SpringBoard/IconState.plist").size(), 6u);
}

TEST(InstallNewRootTest, CreatesMissingParentDirectories) {
    TemporaryDirectory parent;
    fs::path root = parent / "a/b/device";
    SimResult result = SimProcess::install(root);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::is_regular_file(root / ".lumiora-device"));
    EXPECT_TRUE(fs::is_directory(root / "var/mobile/Media/DCIM/100APPLE"));
}

} // namespace
} // namespace lumsim::testing
