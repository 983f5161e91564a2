/*
 * Checks how images are made from files, bytes, ready pixels and built-in symbols, and when that
 * costs a decode or a hash. The file tests write bytes under a temporary device root, load them
 * through UIImage, ask for pixels, and then read the counters of two process-wide objects, the
 * decoded-image cache and the digest memo. Those counters are compared with a snapshot taken
 * earlier in the same test, so the order snapshot, action, comparison matters. The memo tests use
 * their own instances and made-up stamps instead of real files, and the last tests cover images
 * that have no file behind them.
 */
#include "image_fixtures.h"

#include <Foundation/NSData.h>
#include <ImageIO/DecodedImageCache.h>
#include <ImageIO/ImageDigest.h>
#include <ImageIO/JpegEncoder.h>
#include <ImageIO/Orientation.h>
#include <ImageIO/PixelSize.h>
#include <UIKit/ImageDigestMemo.h>
#include <UIKit/Symbols/SymbolArtwork.h>
#include <UIKit/UIImage.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace uikit::test;
using imageio::DecodedImageCache;
using imageio::ImageDigest;
using imageio::PixelSize;
using uikit::ImageDigestMemo;

constexpr const char* kDir = "/var/NUV/Zentrova/Lumiora";

// The result is a device path, which UIImage and NSData take as it is. System calls such as stat
// or truncate need it passed through root.host() first.
std::string inDir(const std::string& name) {
    return std::string(kDir) + "/" + name;
}

// What the shared decoded-image cache has done, to tell a decode from none.
struct CacheCounts {
    // Running totals of the shared cache. Only the difference between two snapshots means
    // anything, since earlier tests in the process may have added to them.
    uint64_t hits, misses;
    size_t entries;
    static CacheCounts now() {
        DecodedImageCache& cache = DecodedImageCache::shared();
        return {cache.hits(), cache.misses(), cache.entryCount()};
    }
    // Compares all three counters, so two equal snapshots show that there was no hit, no miss and
    // no change in the number of entries between them.
    friend bool operator==(const CacheCounts&, const CacheCounts&) = default;
};

// Empties both shared objects before each test. The decoded cache finds pixels by content, so
// without this a test could be served pixels that another one decoded from the same bytes, and its
// expected miss would be a hit.
class UIImageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        DecodedImageCache::shared().removeAll();
        ImageDigestMemo::shared().removeAll();
    }
    TemporaryDeviceRoot root;
};

// Waits until the file at a device path is old enough for the digest memo to trust its stamp,
// as a wallpaper written some time before it is shown is.
void waitUntilSettled(const std::string& devicePath) {
    // Gives up after 500 sleeps of 20 ms, about ten seconds, so that a stamp that cannot settle
    // fails the test instead of hanging it.
    for (int attempt = 0; attempt < 500; ++attempt) {
        // Read again on each attempt, so the stamp judged is the file's current one.
        Ref<NSData> data = NSData::dataWithContentsOfFile(devicePath);
        // A fatal failure here returns from this helper only. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(data && data->fileStamp()) << devicePath;
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // The clock is read after the stamp, and it is the wall clock because file times are
        // wall-clock times.
        if (ImageDigestMemo::isSettled(*data->fileStamp(), now)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FAIL() << devicePath << " never settled";
}

// Takes a host path. If stat fails, the failure is recorded and 0 is returned, since st starts out
// zeroed.
uint64_t inodeOf(const std::string& hostPath) {
    struct stat st {};
    EXPECT_EQ(::stat(hostPath.c_str(), &st), 0) << hostPath;
    return uint64_t(st.st_ino);
}

TEST_F(UIImageFileTest, FormatComesFromTheContentNeverTheName) {
    const Bytes jpeg = jpegOf(40, 30, 1);
    const Bytes png = pngOf(24, 12, 2);
    // The cuts are chosen by file layout. 20 bytes of a PNG are the 8-byte signature, the chunk's
    // length and type (4 each) and the 4-byte width, so the height is missing; 8 bytes are the
    // signature alone. Rows that do not load leave size empty, as it is not looked at.
    struct Row {
        const char* name;
        const char* file;
        Bytes bytes;
        bool loads;
        PixelSize size;
    } rows[] = {
        {"JPEG under .png", "Wallpaper0.png", jpeg, true, {40, 30}},
        {"JPEG under .jpg", "photo.jpg", jpeg, true, {40, 30}},
        {"JPEG without a suffix", "photo", jpeg, true, {40, 30}},
        {"PNG under .png", "icon.png", png, true, {24, 12}},
        {"PNG under .jpg", "icon.jpg", png, true, {24, 12}},
        {"garbage", "garbage.png", Bytes(500, 0x5a), false, {}},
        {"empty file", "empty.png", Bytes{}, false, {}},
        {"JPEG cut inside its header",
         "cut.png",
         Bytes(jpeg.begin(), jpeg.begin() + 40),
         false,
         {}},
        {"PNG cut inside IHDR", "cut2.png", Bytes(png.begin(), png.begin() + 20), false, {}},
        {"PNG signature alone", "sig.png", Bytes(png.begin(), png.begin() + 8), false, {}},
        {"JPEG claiming zero width", "zero.png", jpegClaimingSize(jpeg, 0, 30), false, {}},
        {"GIF", "anim.png", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        root.writeFile(inDir(row.file), row.bytes);
        Ref<UIImage> image = UIImage::imageWithContentsOfFile(inDir(row.file));
        ASSERT_EQ(bool(image), row.loads);
        // Rows expected to give nil end here; the checks below need an image.
        if (!image) continue;
        EXPECT_EQ(image->pixelSize(), row.size);
        // At scale 1 a point is a pixel, so the size in points has the same numbers as the pixel
        // size.
        EXPECT_EQ(image->size(), CGSizeMake(row.size.width, row.size.height));
        EXPECT_EQ(image->scale(), 1);
        EXPECT_EQ(image->sourcePath(), inDir(row.file));
        ASSERT_TRUE(image->data());
        EXPECT_EQ(image->data()->length(), row.bytes.size());
    }
}

TEST_F(UIImageFileTest, PathsThatReachNoFileGiveNil) {
    root.writeFile(inDir("present.png"), jpegOf(8, 8));
    // The same bytes outside the device root, where only an escaping path could reach them.
    const std::filesystem::path outside =
        std::filesystem::path(root.path()).parent_path() /
        (std::filesystem::path(root.path()).filename().string() + "-outside.png");
    {
        const Bytes bytes = jpegOf(8, 8);
        // Written with plain stdio to a host path, because the file must lie outside the root that
        // the fixture writes into.
        FILE* f = fopen(outside.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // Joined to the root without care, "/../name" would name the file just written beside it. As
    // that file exists and holds a good JPEG, nil here shows that the path was confined, not that
    // the file was missing.
    const std::string escaping = "/../" + outside.filename().string();
    struct Row {
        const char* name;
        std::string path;
    } rows[] = {
        {"missing file", inDir("missing.png")},
        {"missing directory", "/var/nowhere/x.png"},
        {"a directory", kDir},
        {"relative path", "var/NUV/Zentrova/Lumiora/present.png"},
        {"escaping the root", escaping},
        {"escaping deeper", "/var/../../../" + outside.filename().string()},
        {"empty path", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(UIImage::imageWithContentsOfFile(row.path));
    }
    EXPECT_TRUE(UIImage::imageWithContentsOfFile(inDir("present.png")));
    // A ".." that stays inside the root is still resolved; only leaving the root is refused.
    EXPECT_TRUE(UIImage::imageWithContentsOfFile("/var/NUV/../NUV/Zentrova/Lumiora/present.png"));
    // The file lies beside the root, not in it, so the test removes it itself.
    std::filesystem::remove(outside);
}

// EXIF values 5 to 8 exchange the axes: the stored 40 x 30 pixels are displayed as 30 x 40. The
// enumerators do not follow the EXIF order, for example 6 is Right and 8 is Left, so the table
// spells out all eight pairs.
TEST_F(UIImageFileTest, ExifOrientationMapsAsOnTheDevice) {
    const Bytes jpeg = jpegOf(40, 30, 3);
    struct Row {
        uint16_t exif;
        UIImageOrientation orientation;
        bool sideways;
    } rows[] = {
        {1, UIImageOrientationUp, false},           {2, UIImageOrientationUpMirrored, false},
        {3, UIImageOrientationDown, false},         {4, UIImageOrientationDownMirrored, false},
        {5, UIImageOrientationLeftMirrored, true},  {6, UIImageOrientationRight, true},
        {7, UIImageOrientationRightMirrored, true}, {8, UIImageOrientationLeft, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.exif);
        const std::string path = inDir("exif" + std::to_string(row.exif) + ".png");
        root.writeFile(path, withExifOrientation(jpeg, row.exif));
        Ref<UIImage> image = UIImage::imageWithContentsOfFile(path);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->imageOrientation(), row.orientation);
        EXPECT_EQ(image->exifOrientation(), row.exif);
        EXPECT_EQ(image->size(), row.sideways ? CGSizeMake(30, 40) : CGSizeMake(40, 30));
        EXPECT_EQ(image->pixelSize(), row.sideways ? (PixelSize{30, 40}) : (PixelSize{40, 30}));
        // The CGImage stands for the stored pixels, which are not turned.
        EXPECT_EQ(CGImageGetWidth(image->CGImage()), 40u);
        EXPECT_EQ(CGImageGetHeight(image->CGImage()), 30u);
    }
}

// The sizes are only claimed in the headers of tiny images, so nothing large is written. One row
// over the budget is 8000 x 8001 = 64,008,000 pixels against 64,000,000. The product of two
// 0xffffffff sides needs 64 bits, and 65535 x 65535 = 4,294,836,225 is too large for a signed
// 32-bit number; in narrower arithmetic such sizes could wrap round to something that looks small.
TEST_F(UIImageFileTest, PixelBudgetIsCheckedOnTheHeaderWithoutDecoding) {
    const Bytes png = pngOf(4, 4);
    const Bytes jpeg = jpegOf(16, 16);
    // 8000 x 8000 is exactly the budget.
    static_assert(uint64_t(8000) * 8000 == imageio::kMaxPixelCount);
    struct Row {
        const char* name;
        Bytes bytes;
        bool loads;
    } rows[] = {
        // Within the budget, but its 4 x 4 image data does not fill 8000 rows: the load check,
        // which inflates the first row only, finds that and no pixels are kept.
        {"PNG at the budget with too little image data", pngClaimingSize(png, 8000, 8000), false},
        {"PNG one row over", pngClaimingSize(png, 8000, 8001), false},
        {"PNG of 4 billion pixels a side", pngClaimingSize(png, 0xffffffff, 0xffffffff), false},
        {"JPEG of 65535 x 65535", jpegClaimingSize(jpeg, 65535, 65535), false},
        {"JPEG just over", jpegClaimingSize(jpeg, 8000, 8001), false},
    };
    const CacheCounts before = CacheCounts::now();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        root.writeFile(inDir("huge.png"), row.bytes);
        Ref<UIImage> image = UIImage::imageWithContentsOfFile(inDir("huge.png"));
        EXPECT_EQ(bool(image), row.loads);
    }
    // Compared once after all rows: no row may have looked up or stored anything in the decoded
    // cache.
    EXPECT_EQ(CacheCounts::now(), before);
}

TEST_F(UIImageFileTest, FileImageHasACGImageAndNoCIImage) {
    root.writeFile(inDir("a.png"), jpegOf(12, 10));
    Ref<UIImage> image = UIImage::imageWithContentsOfFile(inDir("a.png"));
    ASSERT_TRUE(image);
    ASSERT_NE(image->CGImage(), nullptr);
    EXPECT_EQ(image->CGImage(), image->CGImage()); // one per image, owned by it
    EXPECT_EQ(CGImageGetWidth(image->CGImage()), 12u);
    EXPECT_EQ(image->CIImage(), nullptr);
    // A null CGImage has width 0, so callers may ask without checking first.
    EXPECT_EQ(CGImageGetWidth(nullptr), 0u);
}

TEST_F(UIImageFileTest, LoadingAndAskingForTheCGImageDecodeNothing) {
    root.writeFile(inDir("lazy.png"), jpegOf(64, 48, 7));
    const CacheCounts before = CacheCounts::now();
    Ref<UIImage> image = UIImage::imageWithContentsOfFile(inDir("lazy.png"));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->CGImage());
    (void)image->size();
    // Not even a hit is counted: loading, the CGImage and the size do not go near the decoded
    // cache.
    EXPECT_EQ(CacheCounts::now(), before);

    // The first request for pixels is what decodes: one miss and one new entry. The buffer is held
    // in `first` to the end of the test, so its address cannot be reused and the pointer
    // comparisons below are sound.
    std::shared_ptr<const imageio::PixelBuffer> first = image->decodedPixels(64, 48);
    ASSERT_TRUE(first);
    CacheCounts afterFirst = CacheCounts::now();
    EXPECT_EQ(afterFirst.misses, before.misses + 1);
    EXPECT_EQ(afterFirst.entries, before.entries + 1);

    // Another image of the same, unchanged bytes is served by the cache: same pixels.
    Ref<UIImage> again = UIImage::imageWithContentsOfFile(inDir("lazy.png"));
    std::shared_ptr<const imageio::PixelBuffer> second = again->decodedPixels(64, 48);
    // Equal pointers show that one buffer is shared, not that two decodes happened to look alike.
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(CacheCounts::now().hits, afterFirst.hits + 1);
    EXPECT_EQ(CacheCounts::now().misses, afterFirst.misses);

    // New bytes under the same name are new content: decoded afresh.
    root.writeFile(inDir("lazy.png"), jpegOf(64, 48, 8));
    Ref<UIImage> changed = UIImage::imageWithContentsOfFile(inDir("lazy.png"));
    EXPECT_NE(changed->decodedPixels(64, 48).get(), first.get());
    EXPECT_EQ(CacheCounts::now().misses, afterFirst.misses + 1);
}

// What a renderer asks before it decides to decode ahead: answered from the cache alone, with
// nothing decoded, read or counted.
TEST_F(UIImageFileTest, TellsWhetherPixelsAreDecodedWithoutDecodingOrCounting) {
    root.writeFile(inDir("probe.png"), jpegOf(64, 48, 5));
    Ref<UIImage> image = UIImage::imageWithContentsOfFile(inDir("probe.png"));
    ASSERT_TRUE(image);
    // A rectangle in the coordinates of the size asked for: the left 16 columns of 64 x 48.
    const CGRect left{{0, 0}, {16, 48}};
    const CacheCounts before = CacheCounts::now();
    // Nothing is decoded yet, so the answer is no, and a no must not count as a miss.
    EXPECT_FALSE(image->hasDecodedPixelsInRect(64, 48, std::nullopt));
    EXPECT_EQ(CacheCounts::now(), before);

    ASSERT_TRUE(image->decodedPixels(64, 48));
    const CacheCounts decoded = CacheCounts::now();
    // JPEGs decode in steps of an eighth. For 63 x 47, seven eighths (56 x 42) is too small, so
    // the full 64 x 48 decode serves it. 16 x 12 is two eighths exactly and would be a decode of
    // its own. A visible part is looked up separately from the whole, so having the whole does not
    // answer for it.
    struct Row {
        const char* name;
        int width, height;
        std::optional<CGRect> visible;
        bool has;
    } rows[] = {
        {"the size decoded", 64, 48, std::nullopt, true},
        {"a size the same decode serves", 63, 47, std::nullopt, true},
        {"a size of another scale", 16, 12, std::nullopt, false},
        {"a part of it", 64, 48, left, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(image->hasDecodedPixelsInRect(row.width, row.height, row.visible), row.has);
    }
    EXPECT_EQ(CacheCounts::now(), decoded);
    // Only once the part itself has been decoded does the probe for that same rectangle say yes.
    ASSERT_TRUE(image->decodedPixelsInRect(64, 48, left).pixels);
    EXPECT_TRUE(image->hasDecodedPixelsInRect(64, 48, left));
}

TEST_F(UIImageFileTest, ASecondLoadOfAnUnchangedFileHashesNothing) {
    const std::string path = inDir("Wallpaper0.png");
    root.writeFile(path, jpegOf(64, 48, 21));
    // The memo does not trust a stamp that is too fresh. Without the wait the loads below could be
    // hashed each time and the counts would depend on timing.
    ASSERT_NO_FATAL_FAILURE(waitUntilSettled(path));
    ImageDigestMemo& memo = ImageDigestMemo::shared();
    const uint64_t hashes = memo.hashes(), hits = memo.hits();

    Ref<UIImage> first = UIImage::imageWithContentsOfFile(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(memo.hashes(), hashes) << "loading takes no digest";
    std::shared_ptr<const imageio::PixelBuffer> pixels = first->decodedPixels(64, 48);
    ASSERT_TRUE(pixels);
    // The digest is taken when pixels are first asked for, since the decoded cache is looked up by
    // content.
    EXPECT_EQ(memo.hashes(), hashes + 1);
    const CacheCounts afterFirst = CacheCounts::now();

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Ref<UIImage> again = UIImage::imageWithContentsOfFile(path);
        ASSERT_TRUE(again);
        // `first` still holds its own bytes, so a different address means a second read of the
        // file. What is saved is the hash and the decode, not the read.
        EXPECT_NE(again->data()->bytes(), first->data()->bytes()) << "the file is read anew";
        EXPECT_EQ(again->decodedPixels(64, 48).get(), pixels.get());
    }
    // Four loads, one hash: the first decode took the digest and the three repeats found it by
    // path and stamp. Each repeat is one memo hit and one decoded-cache hit.
    EXPECT_EQ(memo.hashes(), hashes + 1);
    EXPECT_EQ(memo.hits(), hits + 3);
    EXPECT_EQ(CacheCounts::now().hits, afterFirst.hits + 3);
    EXPECT_EQ(CacheCounts::now().misses, afterFirst.misses);

    // The same bytes as data have no path or stamp: hashed, and so found in the cache.
    Ref<UIImage> fromData = UIImage::imageWithData(NSData::dataWithData(first->data()));
    EXPECT_EQ(fromData->decodedPixels(64, 48).get(), pixels.get());
    EXPECT_EQ(memo.hashes(), hashes + 2);
}

TEST_F(UIImageFileTest, AFileChangedToOtherBytesOfTheSameSizeIsDecodedAnew) {
    const std::string path = inDir("Wallpaper1.png");
    // Red, then blue, padded to one length: only the stamp's inode or times tell them apart.
    const Bytes redJpeg = solidJpegOf(64, 48, kTopLeft);
    const Bytes blueJpeg = solidJpegOf(64, 48, kBottomLeft);
    // Longer than either file by at least 16 bytes, so both are padded and the size field of the
    // stamp cannot give the change away.
    const size_t size = std::max(redJpeg.size(), blueJpeg.size()) + 16;
    const Bytes red = jpegPaddedTo(redJpeg, size), blue = jpegPaddedTo(blueJpeg, size);
    // Replacing atomically puts a new file, with a new inode, under the name. Rewriting in place
    // keeps the inode, so only the times in the stamp are left to show the change.
    struct Row {
        const char* name;
        std::function<void()> change;
        bool sameInode;
    } rows[] = {
        {"replaced atomically",
         [&] { ASSERT_TRUE(NSData::dataWithBuffer(blue)->writeToFile_atomically(path, true)); },
         false},
        {"rewritten in place", [&] { root.writeFile(path, blue); }, true},
    };
    ImageDigestMemo& memo = ImageDigestMemo::shared();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the red file again, as the row before it left the blue one.
        root.writeFile(path, red);
        ASSERT_NO_FATAL_FAILURE(waitUntilSettled(path));
        Ref<UIImage> before = UIImage::imageWithContentsOfFile(path);
        ASSERT_TRUE(before);
        std::shared_ptr<const imageio::PixelBuffer> old = before->decodedPixels(64, 48);
        ASSERT_TRUE(old);
        // (32, 24) is the centre of the 64 x 48 picture, well away from its edges. Colours are
        // compared loosely because JPEG does not keep them exactly.
        ASSERT_TRUE(nearColour(old->pixel(32, 24), kTopLeft)) << std::hex << old->pixel(32, 24);
        // The memo is in play: another load of the red file hashes nothing.
        const uint64_t hashes = memo.hashes();
        EXPECT_EQ(UIImage::imageWithContentsOfFile(path)->decodedPixels(64, 48).get(), old.get());
        EXPECT_EQ(memo.hashes(), hashes);

        // Must be read before the change; afterwards the path may lead to another file.
        const uint64_t inode = inodeOf(root.host(path));
        row.change();
        EXPECT_EQ(inodeOf(root.host(path)) == inode, row.sameInode);
        // Settled again, so that the stamp alone has to tell the new bytes from the old.
        ASSERT_NO_FATAL_FAILURE(waitUntilSettled(path));
        Ref<UIImage> after = UIImage::imageWithContentsOfFile(path);
        ASSERT_TRUE(after);
        ASSERT_EQ(after->data()->length(), size);
        std::shared_ptr<const imageio::PixelBuffer> fresh = after->decodedPixels(64, 48);
        ASSERT_TRUE(fresh);
        EXPECT_NE(fresh.get(), old.get());
        EXPECT_TRUE(nearColour(fresh->pixel(32, 24), kBottomLeft))
            << std::hex << fresh->pixel(32, 24);
        // The count is what proves that the new bytes were hashed. The pixels alone would not show
        // how they were found, since in the second row the cache may still hold the blue picture
        // decoded in the first.
        EXPECT_EQ(memo.hashes(), hashes + 1);
    }
}

TEST_F(UIImageFileTest, DecodesAtTheSmallestScaleThatCoversTheDrawSize) {
    const Bytes jpeg = jpegOf(400, 300, 9);
    root.writeFile(inDir("big.png"), jpeg);
    root.writeFile(inDir("big6.png"), withExifOrientation(jpeg, 6));
    root.writeFile(inDir("big.jpg.png"), pngOf(400, 300, 9));
    // A JPEG is decoded at the smallest number of eighths that is no smaller than the request in
    // either direction. 100 x 75 is 2/8 of 400 x 300; 101 is one pixel too wide for that, so 3/8
    // is used, and 112.5 rows round up to 113. The scale stops at full size, and 0 x 0 asks for
    // full size. For the sideways file the request is in displayed axes, 75 x 100, and the result
    // in stored axes, 100 x 75.
    struct Row {
        const char* name;
        const char* file;
        int width, height; // asked for, as displayed
        PixelSize decoded; // stored axes
    } rows[] = {
        {"quarter", "big.png", 100, 75, {100, 75}},
        {"a pixel over a quarter: three eighths", "big.png", 101, 75, {150, 113}},
        {"eighth", "big.png", 50, 30, {50, 38}},
        {"full size", "big.png", 400, 300, {400, 300}},
        {"larger than the file", "big.png", 1600, 1200, {400, 300}},
        {"no size given", "big.png", 0, 0, {400, 300}},
        {"sideways image asked as displayed", "big6.png", 75, 100, {100, 75}},
        {"PNG is decoded at full size", "big.jpg.png", 100, 75, {400, 300}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<UIImage> image = UIImage::imageWithContentsOfFile(inDir(row.file));
        ASSERT_TRUE(image);
        std::shared_ptr<const imageio::PixelBuffer> pixels =
            image->decodedPixels(row.width, row.height);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->size(), row.decoded);
        // Stored, not turned: the top-left quadrant is still red.
        EXPECT_TRUE(nearColour(pixels->pixel(2, 2), kTopLeft)) << std::hex << pixels->pixel(2, 2);
    }
}

// A JPEG far larger than what a load reads (noise keeps it from compressing): `top` over its
// upper half, `bottom` below.
Bytes largeJpegOf(uint32_t top, uint32_t bottom) {
    constexpr int kSide = 512;
    std::optional<imageio::PixelBuffer> pixels = imageio::PixelBuffer::allocate({kSide, kSide});
    // A fixed seed makes the same noise, and so the same file, on each run.
    uint32_t seed = 7;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // A linear congruential generator; the unsigned arithmetic wraps at 32 bits by design.
            seed = seed * 1664525u + 1013904223u;
            const uint32_t base = y < kSide / 2 ? top : bottom;
            // The top four bits give 0 to 15, so the noise runs from -8 to 7. The high bits are
            // used because the low bits of such a generator repeat after short periods.
            const int noise = int(seed >> 28) - 8;
            // Adds the noise to one colour channel and puts it back in place. The clamp keeps 0xff
            // + 7 at 255 and 0x00 - 8 at 0; without it the sum would spill into the neighbouring
            // channel.
            const auto channel = [&](int shift) {
                return uint32_t(std::clamp(int((base >> shift) & 0xff) + noise, 0, 255)) << shift;
            };
            pixels->setPixel(x, y, 0xff000000u | channel(16) | channel(8) | channel(0));
        }
    // A failed encode gives empty bytes, which the caller's check on the size turns into a test
    // failure.
    return imageio::JpegEncoder::encode(*pixels, 0.98).value_or(Bytes{});
}

TEST_F(UIImageFileTest, ALargeFileDrawsAsItWasLoadedWhateverHappensToItsPathAfterwards) {
    const std::string path = inDir("Wallpaper2.png");
    const Bytes loaded = largeJpegOf(kTopLeft, kBottomLeft);
    ASSERT_GT(loaded.size(), 64u * 1024) << "more than a load reads: held open, not read whole";
    const std::string host = root.host(path);
    // A file held open keeps its data when its name is removed or given to another file, so those
    // rows draw in full. Truncating changes the open file itself, so the decoder meets the cut:
    // with a third left the top still draws, and with the header gone nothing does.
    struct Row {
        const char* name;
        std::function<void()> change;
        bool draws;
        bool bottomShown; // the lower half still decodes from the file's data
    } rows[] = {
        {"replaced by an atomic rename",
         [&] {
             ASSERT_TRUE(NSData::dataWithBuffer(largeJpegOf(kTopRight, kTopRight))
                             ->writeToFile_atomically(path, true));
         },
         true, true},
        {"removed", [&] { ASSERT_EQ(::unlink(host.c_str()), 0); }, true, true},
        {"cut to a third",
         [&] { ASSERT_EQ(::truncate(host.c_str(), off_t(loaded.size() / 3)), 0); }, true, false},
        {"cut inside its header", [&] { ASSERT_EQ(::truncate(host.c_str(), 100), 0); }, false,
         false},
        {"emptied", [&] { ASSERT_EQ(::truncate(host.c_str(), 0), 0); }, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row loads the same bytes. Without emptying the cache, the pixels of the row before
        // would be found by content and the changed file would not be read at all.
        DecodedImageCache::shared().removeAll();
        root.writeFile(path, loaded);
        Ref<UIImage> image = UIImage::imageWithContentsOfFile(path);
        ASSERT_TRUE(image);
        // The change comes after the load and before the first decode, which is the interval under
        // test.
        ASSERT_NO_FATAL_FAILURE(row.change());
        // Captured and dropped: decoding the cut files may print messages, which this test does
        // not judge.
        testing::internal::CaptureStderr();
        std::shared_ptr<const imageio::PixelBuffer> pixels = image->decodedPixels(64, 64);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(bool(pixels), row.draws);
        if (!pixels) continue;
        // 512 pixels are decoded to 64, one eighth. Row 8 is an eighth of the way down, within
        // what a third of the file still holds; row 60 is near the bottom, beyond it.
        EXPECT_TRUE(nearColour(pixels->pixel(32, 8), kTopLeft)) << std::hex << pixels->pixel(32, 8);
        EXPECT_EQ(nearColour(pixels->pixel(32, 60), kBottomLeft), row.bottomShown)
            << std::hex << pixels->pixel(32, 60);
    }
}

TEST_F(UIImageFileTest, APartDecodedForItsVisibleRectShowsThatPartInEveryOrientation) {
    // The quadrants of a 256 x 128 picture; in each orientation the upright top-left quarter is
    // asked for and must come back as the colour a whole decode shows there.
    const Bytes jpeg = jpegOf(256, 128, 3);
    for (uint16_t exif = 1; exif <= 8; ++exif) {
        SCOPED_TRACE(exif);
        root.writeFile(inDir("turned.png"), withExifOrientation(jpeg, exif));
        Ref<UIImage> image = UIImage::imageWithContentsOfFile(inDir("turned.png"));
        ASSERT_TRUE(image);
        // 256 x 128 for orientations 1 to 4, and 128 x 256 for 5 to 8, where the axes are
        // exchanged.
        const PixelSize upright = image->pixelSize();
        // A quarter of each side, given in upright coordinates: 64 x 32, or 32 x 64 when sideways.
        // The decode has to turn it back into the stored axes to find the right part.
        const CGRect quarter{{0, 0}, {upright.width / 4.0, upright.height / 4.0}};
        UIImage::DecodedRegion part =
            image->decodedPixelsInRect(upright.width, upright.height, quarter);
        ASSERT_TRUE(part.pixels);
        // The size the whole picture has at the scale used, in stored axes. `region` is the part
        // of it that `pixels` covers.
        EXPECT_EQ(part.decodedSize, (PixelSize{256, 128}));
        EXPECT_EQ(part.pixels->size(), part.region.size());
        // The part may be larger than the 64 x 32 = 2048 pixels asked for, so the test only
        // demands less than half of the 32768 in the whole.
        EXPECT_LT(part.region.width * part.region.height, 256 * 128 / 2) << "only a part";
        const auto whole = imageio::orientedUpright(*image->decodedPixels(0, 0), exif);
        ASSERT_TRUE(whole);
        // The upright centre of the quarter asked for, back in stored pixels of the part.
        const auto turned = imageio::orientedUpright(*part.pixels, exif);
        ASSERT_TRUE(turned);
        // An eighth of each side is the middle of the quarter asked for, for example (32, 16) of
        // 256 x 128.
        const uint32_t expected = whole->pixel(upright.width / 8, upright.height / 8);
        // Searched for, not read at a fixed place, because the part may begin before the rectangle
        // asked for and its origin moves with the orientation.
        bool found = false;
        for (int y = 0; y < turned->height() && !found; ++y)
            for (int x = 0; x < turned->width() && !found; ++x)
                found = turned->pixel(x, y) == expected;
        EXPECT_TRUE(found) << std::hex << expected;
        // And nothing of the quadrant diagonally opposite.
        const uint32_t opposite = whole->pixel(upright.width * 7 / 8, upright.height * 7 / 8);
        EXPECT_FALSE(
            nearColour(turned->pixel(turned->width() / 2, turned->height() / 2), opposite));
    }
}

TEST_F(UIImageFileTest, WhatCannotBeShownGivesNoImageAndACutShortJpegShowsWhatItHas) {
    const Bytes jpeg = jpegOf(256, 256, 11);
    // Finds the end of the baseline frame header, marker FF C0, starting after the two bytes of
    // the start marker. The big-endian length counts its own two bytes but not the marker: at 158
    // with a length of 17 the header ends at 158 + 2 + 17 = 177. The result is 0 if there is no
    // such marker, which the assertion below catches.
    const size_t frameEnd = [&] {
        for (size_t i = 2; i + 3 < jpeg.size(); ++i)
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0)
                return i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
        return size_t(0);
    }();
    ASSERT_GT(frameEnd, 0u);
    // Four bytes past the frame header are just enough for the next segment's marker and length,
    // and none of its contents.
    const Bytes cutInTables(jpeg.begin(), jpeg.begin() + ptrdiff_t(frameEnd) + 4);
    // Drops the last third of what follows the frame header. With 9000 bytes and the header ending
    // at 300, 2900 go and 6100 stay.
    const Bytes cutInScan(jpeg.begin(), jpeg.end() - ptrdiff_t((jpeg.size() - frameEnd) / 3));
    Bytes scrambled = jpeg;
    // Changes each third byte of the second half and leaves the last two, the end marker, as they
    // were. The headers and tables in front must stay readable for the file to load.
    for (size_t i = scrambled.size() / 2; i < scrambled.size() - 2; i += 3)
        scrambled[i] ^= 0xa5;
    const Bytes png = pngOf(256, 256, 11);
    // The signature and IHDR take 8 + 25 = 33 bytes, so the cut falls 7 bytes into the next chunk,
    // before its type is complete.
    const Bytes pngCutAfterIhdr(png.begin(), png.begin() + 40);
    // The last bytes of the image data changed under a CRC made to match them: the first rows
    // inflate and every chunk checks, and only the whole decode finds the damage.
    Bytes pngDamagedLate = png;
    // Four bytes before the chunk's CRC. A zlib stream that ends with the chunk keeps its Adler-32
    // checksum there, which is only reached once all rows have been inflated.
    pngDamagedLate[pngDamagedLate.size() - 20] ^= 0x55;
    {
        // IEND is the last 12 bytes; the image data chunk ends with its CRC right before them.
        const size_t crcAt = pngDamagedLate.size() - 16;
        // Walks back from the CRC to the nearest "IDAT", the type of the last image data chunk.
        // The lower bound keeps the unsigned index from wrapping below zero.
        size_t type = crcAt;
        while (type >= 4 && !std::equal(pngDamagedLate.begin() + ptrdiff_t(type),
                                        pngDamagedLate.begin() + ptrdiff_t(type) + 4, "IDAT"))
            --type;
        // A PNG chunk's CRC covers its type and data but not its length, so it starts at `type`
        // and stops where the CRC itself begins.
        const uLong crc =
            ::crc32(::crc32(0, nullptr, 0), pngDamagedLate.data() + type, uInt(crcAt - type));
        // Stored with the most significant byte first: i = 0 takes bits 24 to 31.
        for (int i = 0; i < 4; ++i)
            pngDamagedLate[crcAt + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    }
    // Its image data intact under a wrong CRC (PngSuite's xcsn0g01): IEND is the last 12
    // bytes, the image data's CRC the 4 before them.
    Bytes pngWrongCrc = png;
    // The 13th byte from the end is the last byte of that CRC, right before the 12 bytes of IEND.
    pngWrongCrc[pngWrongCrc.size() - 13] ^= 0x01;
    // Loading and drawing are separate answers: damage that the check at load time does not reach
    // gives an image whose pixels are then null.
    struct Row {
        const char* name;
        Bytes bytes;
        bool loads;
        bool draws;
    } rows[] = {
        {"JPEG cut inside its tables", cutInTables, false, false},
        {"JPEG cut in its scan", cutInScan, true, true},
        {"JPEG scan scrambled", scrambled, true, true},
        {"PNG cut after IHDR", pngCutAfterIhdr, false, false},
        {"PNG damaged after its first rows", pngDamagedLate, true, false},
        {"PNG whose image data has a wrong CRC", pngWrongCrc, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        root.writeFile(inDir("damaged.png"), row.bytes);
        Ref<UIImage> image = UIImage::imageWithContentsOfFile(inDir("damaged.png"));
        ASSERT_EQ(bool(image), row.loads);
        if (!image) continue;
        testing::internal::CaptureStderr();
        EXPECT_EQ(bool(image->decodedPixels(64, 64)), row.draws);
        // Asked twice on purpose. A failed decode has to fail again, yet the log below may hold
        // just one line for both requests.
        EXPECT_EQ(bool(image->decodedPixels(64, 64)), row.draws);
        const std::string log = testing::internal::GetCapturedStderr();
        if (row.draws) {
            EXPECT_EQ(log, "");
        } else {
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
            EXPECT_NE(log.find("damaged.png does not decode"), std::string::npos) << log;
        }
        // Encoding needs the decoded pixels, so it succeeds exactly where drawing does. It comes
        // after the capture has ended, so its output is not part of the count above.
        EXPECT_EQ(bool(UIImageJPEGRepresentation(image, 0.8)), row.draws);
    }
}

// Both times are set alike, while device, inode and size are fixed, so that two stamps made here
// differ only in time.
NSData::FileStamp stampAt(int64_t ctimeSeconds, int64_t ctimeNanoseconds) {
    return {.device = 1,
            .inode = 10,
            .size = 3,
            .mtimeSeconds = ctimeSeconds,
            .mtimeNanoseconds = ctimeNanoseconds,
            .ctimeSeconds = ctimeSeconds,
            .ctimeNanoseconds = ctimeNanoseconds};
}

TEST(ImageDigestMemoTest, RemembersOneDigestPerPathUntilItsStampChanges) {
    ImageDigestMemo memo(8);
    const Bytes a = {1, 2, 3}, b = {4, 5, 6};
    // A time shortly after the epoch is long past by any real clock, so this stamp counts as
    // settled.
    const ImageDigestMemo::Source source{"/var/a.png", stampAt(1000, 5)};
    EXPECT_EQ(memo.digestOf(a, &source), ImageDigest::of(a));
    EXPECT_EQ(memo.hashes(), 1u);
    // Found without reading the bytes: other bytes under the same source get the first digest.
    EXPECT_EQ(memo.digestOf(b, &source), ImageDigest::of(a));
    EXPECT_EQ(memo.hashes(), 1u);
    EXPECT_EQ(memo.hits(), 1u);

    // Any field of the stamp that differs is another file, or the file changed.
    struct Row {
        const char* name;
        std::function<void(NSData::FileStamp&)> change;
    } rows[] = {
        {"device", [](NSData::FileStamp& s) { ++s.device; }},
        {"inode", [](NSData::FileStamp& s) { ++s.inode; }},
        {"size", [](NSData::FileStamp& s) { ++s.size; }},
        {"modification seconds", [](NSData::FileStamp& s) { ++s.mtimeSeconds; }},
        {"modification nanoseconds", [](NSData::FileStamp& s) { ++s.mtimeNanoseconds; }},
        {"change seconds", [](NSData::FileStamp& s) { ++s.ctimeSeconds; }},
        {"change nanoseconds", [](NSData::FileStamp& s) { ++s.ctimeNanoseconds; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row, so that exactly one field differs from the remembered stamp.
        ImageDigestMemo::Source changed = source;
        row.change(changed.stamp);
        const uint64_t hashes = memo.hashes();
        EXPECT_EQ(memo.digestOf(b, &changed), ImageDigest::of(b));
        EXPECT_EQ(memo.hashes(), hashes + 1);
        // The new stamp took the old one's place; the old one is hashed again.
        EXPECT_EQ(memo.count(), 1u);
        // Besides checking the second hash, this puts the original stamp back in the memo for the
        // next row to differ from.
        EXPECT_EQ(memo.digestOf(a, &source), ImageDigest::of(a));
        EXPECT_EQ(memo.hashes(), hashes + 2);
    }
    // The same stamp under another path is another source.
    const ImageDigestMemo::Source elsewhere{"/var/b.png", source.stamp};
    EXPECT_EQ(memo.digestOf(b, &elsewhere), ImageDigest::of(b));
    EXPECT_EQ(memo.count(), 2u);

    // Without a source: hashed every time, nothing remembered.
    const uint64_t hashes = memo.hashes();
    EXPECT_EQ(memo.digestOf(b, nullptr), ImageDigest::of(b));
    EXPECT_EQ(memo.digestOf(b, nullptr), ImageDigest::of(b));
    EXPECT_EQ(memo.hashes(), hashes + 2);
    EXPECT_EQ(memo.count(), 2u);

    memo.removeAll();
    EXPECT_EQ(memo.count(), 0u);
    // Before removeAll this source answered with the digest of `a`; getting that of `b` shows that
    // the entry is gone.
    EXPECT_EQ(memo.digestOf(b, &source), ImageDigest::of(b));
    // removeAll drops the entries but not the counters, which run on. Tests on the shared memo
    // therefore compare with a snapshot.
    EXPECT_EQ(memo.hashes(), hashes + 3);
}

TEST(ImageDigestMemoTest, DropsTheLeastRecentlyUsedPathBeyondItsCapacity) {
    ImageDigestMemo memo(2);
    const Bytes bytes = {9, 9, 9};
    // All paths get the same stamp, so only the path tells the sources apart.
    const auto at = [](const char* path) { return ImageDigestMemo::Source{path, stampAt(50, 1)}; };
    const ImageDigestMemo::Source a = at("/a"), b = at("/b"), c = at("/c");
    memo.digestOf(bytes, &a);
    memo.digestOf(bytes, &b);
    memo.digestOf(bytes, &a); // a is now the most recently used
    memo.digestOf(bytes, &c); // so b goes
    EXPECT_EQ(memo.count(), 2u);
    // Three hashes for a, b and c; the second lookup of a was a hit, and it also moved a ahead of
    // b in the order of use.
    EXPECT_EQ(memo.hashes(), 3u);
    memo.digestOf(bytes, &a);
    memo.digestOf(bytes, &c);
    EXPECT_EQ(memo.hashes(), 3u);
    // b was dropped, so it is hashed a fourth time, and its return pushes out a, the older of the
    // two left.
    memo.digestOf(bytes, &b);
    EXPECT_EQ(memo.hashes(), 4u);
    EXPECT_EQ(memo.count(), 2u);
    EXPECT_EQ(ImageDigestMemo::shared().capacity(), ImageDigestMemo::kDefaultCapacity);
    // A capacity of 0 is raised to 1, so a memo has room for at least one path.
    EXPECT_EQ(ImageDigestMemo(0).capacity(), 1u);
}

TEST(ImageDigestMemoTest, ThreadsSharingItEachGetTheirBytesDigest) {
    // More paths than room, so that threads evict each other's entries while they look up.
    ImageDigestMemo memo(3);
    constexpr int kPaths = 5, kThreads = 8, kRounds = 300;
    std::vector<Bytes> contents;
    std::vector<ImageDigestMemo::Source> sources;
    for (int i = 0; i < kPaths; ++i) {
        // Each path is filled with its own byte, so a digest handed out for the wrong path would
        // not match.
        contents.push_back(Bytes(4096, uint8_t(i)));
        sources.push_back({"/var/" + std::to_string(i) + ".png", stampAt(100 + i, 7)});
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds because the threads are joined before those objects go away.
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                // Threads start at different paths and step through them together: thread 6 begins
                // at path 1, thread 7 at path 2.
                const int i = (t + r) % kPaths;
                if (memo.digestOf(contents[i], &sources[i]) != ImageDigest::of(contents[i]))
                    ++wrong;
            }
        });
    }
    // The results may only be judged after the joins, when no thread is still looking anything up.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(memo.count(), 3u);
    // Each of the 8 x 300 = 2400 lookups counts as one hit or one hash. A smaller sum would mean
    // that an update was lost between threads.
    EXPECT_EQ(memo.hits() + memo.hashes(), uint64_t(kThreads) * kRounds);
}

TEST(ImageDigestMemoTest, AStampIsSettledOnceItsChangeTimeIsAStepBeforeTheRead) {
    const timespec read{1'700'000'000, 500'000'000};
    const int64_t s = read.tv_sec;
    // The fine step is 100 ms: a change at .400000000 is exactly that far from the read at
    // .500000000 and does not count yet, one nanosecond earlier does. A time with no nanoseconds
    // may come from a file system that keeps coarse times, so it needs a longer wait: 2.5 seconds
    // is too short, 4.5 is enough. The rows at the ends of int64_t would overflow a plain
    // subtraction.
    struct Row {
        const char* name;
        int64_t seconds, nanoseconds;
        bool settled;
    } rows[] = {
        {"a second before", s - 1, 500'000'001, true},
        {"a nanosecond more than the fine step before", s, 399'999'999, true},
        {"exactly the fine step before", s, 400'000'000, false},
        {"within a tick of the read", s, 490'000'000, false},
        {"at the read", s, 500'000'000, false},
        {"after the read (a clock set back)", s + 1, 1, false},
        {"far after the read", INT64_MAX, 1, false},
        {"on a whole second, two seconds before", s - 2, 0, false},
        {"on a whole second, four seconds before", s - 4, 0, true},
        {"an hour before", s - 3600, 0, true},
        {"long before", INT64_MIN, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ImageDigestMemo::isSettled(stampAt(row.seconds, row.nanoseconds), read),
                  row.settled);
    }
}

TEST(UIImagePixelsTest, PixelImagesShowTheirPixelsAtTheirScale) {
    auto pixels = std::make_shared<const imageio::PixelBuffer>(quadrantPixels(20, 10));
    Ref<UIImage> image = UIImage::imageWithPixels(pixels, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), CGSizeMake(10, 5));
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->pixelSize(), (PixelSize{20, 10}));
    // Pixel images are not scaled down to the request: asking for 5 x 5 returns the very buffer
    // that was passed in.
    EXPECT_EQ(image->decodedPixels(5, 5).get(), pixels.get());
    EXPECT_EQ(CGImageGetWidth(image->CGImage()), 20u);
    EXPECT_EQ(image->CIImage(), nullptr);
    EXPECT_FALSE(image->sourcePath());
    EXPECT_FALSE(image->data());
    EXPECT_FALSE(image->isSymbolImage());

    // Right is EXIF 6, which is sideways, so 20 x 10 pixels are displayed as 10 x 20 at scale 1.
    Ref<UIImage> turned = UIImage::imageWithPixels(pixels, 1, UIImageOrientationRight);
    EXPECT_EQ(turned->size(), CGSizeMake(10, 20));
    EXPECT_EQ(turned->exifOrientation(), 6);

    // Scales that cannot be divided by sensibly fall back to 1. NaN has its own row because it
    // compares false with everything, so a test for "zero or less" alone would let it through.
    struct Row {
        const char* name;
        double scale;
    } badScales[] = {{"zero", 0}, {"negative", -2}, {"nan", std::nan("")}};
    for (const Row& row : badScales) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(UIImage::imageWithPixels(pixels, row.scale)->scale(), 1);
    }
    EXPECT_FALSE(UIImage::imageWithPixels(nullptr));
    EXPECT_FALSE(UIImage::imageWithData(nullptr));
}

TEST(UIImagePixelsTest, PixelsMadeOnFirstUseAreMadeOnceAndOnlyWhenAskedFor) {
    int made = 0;
    // Builds a maker for one size: `size` is copied into it, while `made` is shared so that the
    // calls of all makers are counted together.
    const auto make = [&made](PixelSize size) {
        return [&made, size] {
            ++made;
            auto pixels = imageio::PixelBuffer::allocate(size);
            pixels->fill(0xFF336699);
            return std::make_shared<const imageio::PixelBuffer>(std::move(*pixels));
        };
    };
    Ref<UIImage> image = UIImage::imageWithPixelsMadeBy({30, 20}, 2, make({30, 20}));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelSize(), (PixelSize{30, 20}));
    EXPECT_EQ(image->size(), CGSizeMake(15, 10));
    EXPECT_EQ(made, 0) << "nothing is made for the size alone";
    // The probe must not run the maker either; it only reports whether the pixels exist already.
    EXPECT_FALSE(image->hasDecodedPixelsInRect(30, 20, std::nullopt));
    EXPECT_EQ(made, 0);
    std::shared_ptr<const imageio::PixelBuffer> pixels = image->decodedPixels(30, 20);
    ASSERT_TRUE(pixels);
    EXPECT_TRUE(image->hasDecodedPixelsInRect(30, 20, std::nullopt));
    EXPECT_EQ(pixels->pixel(3, 3), 0xFF336699u);
    // A request for a smaller size gets the same buffer; the maker is not run again for it.
    EXPECT_EQ(image->decodedPixels(10, 10).get(), pixels.get());
    // A copy with another rendering mode shares the pixels already made, which is why the count
    // below is still 1.
    EXPECT_EQ(image->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate)
                  ->decodedPixels(30, 20)
                  .get(),
              pixels.get());
    EXPECT_EQ(made, 1);
    // Pixels of another size than promised are none at all.
    Ref<UIImage> wrong = UIImage::imageWithPixelsMadeBy({30, 20}, 1, make({8, 8}));
    EXPECT_FALSE(wrong->decodedPixels(30, 20));
    EXPECT_FALSE(UIImage::imageWithPixelsMadeBy({0, 20}, 1, make({0, 20})));
}

TEST(UIImageSymbolTest, SystemSymbolsAreTemplateVectorImages) {
    for (std::string_view name : uikit::SymbolArtwork::names()) {
        SCOPED_TRACE(std::string(name));
        Ref<UIImage> image = UIImage::systemImageNamed(std::string(name));
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->isSymbolImage());
        ASSERT_EQ(image->symbolArtwork(), uikit::SymbolArtwork::named(name));
        EXPECT_EQ(image->renderingMode(), UIImageRenderingModeAlwaysTemplate);
        EXPECT_EQ(image->size(), image->symbolArtwork()->size());
        // Symbols differ a little in height, anywhere from 15 to 19 points.
        EXPECT_NEAR(image->size().height, 17, 2);
        // A symbol is drawn from its vector artwork, so there is no bitmap to hand out: callers
        // must check isSymbolImage or be ready for null here.
        EXPECT_FALSE(image->CGImage());
        EXPECT_FALSE(image->decodedPixels(17, 17));
        EXPECT_FALSE(image->sourcePath());

        // Returns another image that shares the artwork; the one it was called on keeps its
        // template mode, as checked below.
        Ref<UIImage> original = image->imageWithRenderingMode(UIImageRenderingModeAlwaysOriginal);
        EXPECT_EQ(original->renderingMode(), UIImageRenderingModeAlwaysOriginal);
        EXPECT_EQ(original->symbolArtwork(), image->symbolArtwork());
        EXPECT_EQ(image->renderingMode(), UIImageRenderingModeAlwaysTemplate);
    }
    // A name that is not known gives nil, with no nearest match and no placeholder.
    for (const char* unknown : {"", "Power", "gear", "photo.fill", "xmark.circle"}) {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(UIImage::systemImageNamed(unknown));
    }
}

} // namespace
