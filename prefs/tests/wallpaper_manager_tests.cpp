/*
 * Exercises the wallpaper store through its shared instance: a test writes a solid-coloured image
 * under a key, then looks at what landed in the wallpaper folder, at what the store reads back, or
 * at both. Colours are compared with a tolerance, because the files hold JPEG data and lossy
 * encoding shifts them slightly. The failure cases check that a refused write leaves the folder as
 * it was.
 */
#include "LUMWallpaperManager.h"
#include "PrefsFixture.h"

#include <shared/LumioraContract.h>

#include <UIKit/UIImage.h>
#include <objc/message.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using WallpaperManager = PrefsFixture;

LUMWallpaperManager* store() {
    return LUMWallpaperManager::sharedInstance();
}

// The centre pixel of an image decoded at full size, as 0xRRGGBB.
uint32_t centreColour(UIImage* image) {
    auto pixels = image->decodedPixels(0, 0);
    // near() ignores the top byte and sees 0xadbeef here, which is far from each colour these
    // tests expect, so a failed decode fails the comparison.
    if (!pixels) return 0xdeadbeef;
    return pixels->pixel(pixels->width() / 2, pixels->height() / 2) & 0xffffff;
}

// Lowers this process's file-size limit while it lives; a write past it fails with EFBIG
// instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &_old);
        // Must come before the limit is lowered: the default action of SIGXFSZ ends the process.
        _signal = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lowered = _old;
        // Only the soft limit drops. The hard limit stays, so the destructor can raise the soft
        // one again without privileges.
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Undoes the constructor in reverse order, so the default signal action is never back while
    // the low limit still holds.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_old);
        std::signal(SIGXFSZ, _signal);
    }
    // A copy would lift the limit at its own end, while the original is still meant to hold it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit _old {};
    void (*_signal)(int) = SIG_DFL;
};

// Whether a temporary file of a failed write was left in the folder.
bool leftoverTemporaryFiles(const std::filesystem::path& directory) {
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) return true;
    return false;
}

// Compares the three colour bytes one by one and allows a difference of up to 6 in each. Against
// 0xc82828, 0xc22828 passes (200 - 194 = 6) and 0xc12828 fails (7).
bool near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 6) return false;
    return true;
}

TEST_F(WallpaperManager, WritesJpegDataUnderThePngNameAtFullSize) {
    store()->setThumbnailImage_forKey(solidImage(1200, 900, 200, 40, 40), "Wallpaper0");
    const std::vector<uint8_t> bytes = wallpaperBytes("Wallpaper0.png");
    ASSERT_GE(bytes.size(), 2u);
    // JPEG data begins with the bytes FF D8, whereas a PNG file begins with 89, so these two
    // checks tell the formats apart despite the file name.
    EXPECT_EQ(bytes[0], 0xff);
    EXPECT_EQ(bytes[1], 0xd8);

    Ref<UIImage> back = store()->thumbnailImageForKey("Wallpaper0");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelSize().width, 1200);
    EXPECT_EQ(back->pixelSize().height, 900);
    EXPECT_TRUE(near(centreColour(back), 0xc82828)) << std::hex << centreColour(back);
}

TEST_F(WallpaperManager, ASecondWriteReplacesTheFirstAndTheNextReadSeesIt) {
    store()->setThumbnailImage_forKey(solidImage(64, 64, 255, 0, 0),
                                      std::string(lumiora::kFallbackWallpaperName));
    Ref<UIImage> first =
        store()->thumbnailImageForKey(std::string(lumiora::kFallbackWallpaperName));
    ASSERT_TRUE(first);
    EXPECT_TRUE(near(centreColour(first), 0xff0000));

    // Size and colour both differ from the first image, so a stale read would show up as red or as
    // 64 pixels wide.
    store()->setThumbnailImage_forKey(solidImage(80, 48, 0, 0, 255),
                                      std::string(lumiora::kFallbackWallpaperName));
    Ref<UIImage> second =
        store()->thumbnailImageForKey(std::string(lumiora::kFallbackWallpaperName));
    ASSERT_TRUE(second);
    EXPECT_TRUE(near(centreColour(second), 0x0000ff));
    EXPECT_EQ(second->pixelSize().width, 80);
    // Only the one file: the temporary file of the atomic write is gone.
    size_t files = 0;
    // Subdirectories add nothing to the count. The expected 1 also relies on the folder holding no
    // files when the test starts.
    for (auto& entry : std::filesystem::directory_iterator(hostPath(lumiora::kWallpaperDirectory)))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

// "Wallpaper1" is a prefix of "Wallpaper10", and "Wallpaper01" is the same number spelled
// differently; neither may be taken for the other's file.
TEST_F(WallpaperManager, KeysNameFilesUnchanged) {
    store()->setThumbnailImage_forKey(solidImage(16, 16, 255, 0, 0), "Wallpaper1");
    store()->setThumbnailImage_forKey(solidImage(16, 16, 0, 255, 0), "Wallpaper10");
    EXPECT_TRUE(near(centreColour(store()->thumbnailImageForKey("Wallpaper1")), 0xff0000));
    EXPECT_TRUE(near(centreColour(store()->thumbnailImageForKey("Wallpaper10")), 0x00ff00));
    EXPECT_FALSE(store()->thumbnailImageForKey("Wallpaper01"));
}

TEST_F(WallpaperManager, ReadsNilForAMissingOrUndecodableFile) {
    EXPECT_FALSE(store()->thumbnailImageForKey("Wallpaper3"));
    // Written past the store, straight to disk. The temporary stream closes at the end of the
    // statement, so the bytes are there before the read.
    std::ofstream(hostPath(std::string(lumiora::kWallpaperDirectory) + "/Wallpaper4.png"))
        << "not an image";
    EXPECT_FALSE(store()->thumbnailImageForKey("Wallpaper4"));
}

TEST_F(WallpaperManager, AMissingDirectoryIsNotCreated) {
    std::filesystem::remove_all(hostPath(lumiora::kWallpaperDirectory));
    store()->setThumbnailImage_forKey(solidImage(16, 16, 1, 2, 3), "Wallpaper0");
    EXPECT_FALSE(std::filesystem::exists(hostPath(lumiora::kWallpaperDirectory)));
    EXPECT_FALSE(store()->thumbnailImageForKey("Wallpaper0"));
}

// A write that cannot be made keeps the wallpaper that was there: SpringBoard must never find
// the page without its file.
TEST_F(WallpaperManager, AFailedWriteLeavesTheEarlierFile) {
    store()->setThumbnailImage_forKey(solidImage(32, 32, 255, 0, 0), "Wallpaper2");
    const std::vector<uint8_t> before = wallpaperBytes("Wallpaper2.png");
    // Without this, two empty results would compare equal below and prove nothing.
    ASSERT_FALSE(before.empty());

    SCOPED_TRACE("an image that does not encode (a symbol)");
    store()->setThumbnailImage_forKey(UIImage::systemImageNamed("power"), "Wallpaper2");
    EXPECT_EQ(wallpaperBytes("Wallpaper2.png"), before);
    store()->setThumbnailImage_forKey(nullptr, "Wallpaper2");
    EXPECT_EQ(wallpaperBytes("Wallpaper2.png"), before);

    {
        // A file-size limit makes the new file's bytes fail to land, for root too (a read-only
        // directory would not stop root).
        SCOPED_TRACE("a file system that refuses the new file's bytes");
        // One 8-bit JPEG quantisation table alone has 64 entries, so no encoded image fits in 64
        // bytes. The limit covers the whole process, hence the inner scope that lifts it before
        // the checks.
        FileSizeLimit limit(64);
        store()->setThumbnailImage_forKey(solidImage(32, 32, 0, 0, 255), "Wallpaper2");
    }
    EXPECT_EQ(wallpaperBytes("Wallpaper2.png"), before);
    EXPECT_FALSE(leftoverTemporaryFiles(hostPath(lumiora::kWallpaperDirectory)));
}

TEST_F(WallpaperManager, IsReachedByItsSelectors) {
    // The temporary image lives until the end of the statement, so the raw pointer from get()
    // stays valid throughout the call.
    objc_msgSend<bool>(store(), sel_registerName("setThumbnailImage:forKey:"),
                       solidImage(20, 10, 9, 9, 9).get(), std::string("Wallpaper5"));
    Ref<UIImage> back = objc_msgSend<Ref<UIImage>>(
        store(), sel_registerName("thumbnailImageForKey:"), std::string("Wallpaper5"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelSize().width, 20);
}

} // namespace
