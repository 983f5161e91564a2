/*
 * Drives the photo picker through real files and touches: tests write photos into a temporary
 * device root, present the picker over a host controller, then tap or drag at window coordinates.
 * What the picker shows is read back from its grid's visible cells, and what it reports is read
 * from a recording delegate. A second delegate that answers no picker method covers the picker's
 * own fallback. Photos are written before the picker is shown, and time moves only when a test
 * calls a helper such as advance or frames. The file reader and the info dictionary are also
 * checked without a picker on screen.
 */
#include "image_fixtures.h"
#include "interaction_fixtures.h"

#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <ImageIO/HeifEncoder.h>
#include <UIKit/PhotoLibraryReader.h>
#include <UIKit/UIButton.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIImagePickerController.h>
#include <UIKit/UINavigationBar.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>

#include <testing/HostFiles.h>
#include <testing/TemporaryDirectory.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace uikit::test;

namespace {

// A path on the device, not on the host. It ends in a slash so that a file name can be appended
// directly.
constexpr const char* kCamera = "/var/mobile/Media/DCIM/100APPLE/";

// Records what the picker tells it.
class PickerDelegate : public NSObject {
    OBJC_CLASS(PickerDelegate, NSObject)

public:
    // Holds a Ref to each dictionary, so a test can read the values after the callback has
    // returned. The order is the order of the picks.
    std::vector<Ref<NSDictionary>> picked;
    int cancelled = 0;
    void imagePickerController_didFinishPickingMediaWithInfo(UIImagePickerController*,
                                                             NSDictionary* info) {
        picked.push_back(info);
    }
    void imagePickerControllerDidCancel(UIImagePickerController*) { ++cancelled; }
};

// Implements neither picker method.
class SilentDelegate : public NSObject {
    // Answering neither callback matters: with this delegate a cancel or a pick has to end in the
    // picker dismissing itself.
    OBJC_CLASS(SilentDelegate, NSObject)
};

} // namespace

OBJC_IMPLEMENT_WITH_METHODS(PickerDelegate)
void PickerDelegate::objcMethods(Class cls) {
    // Ties each C++ method to its Objective-C selector. The string needs one colon for each
    // argument, two here and one for the cancel method.
    objc::addMethod<&PickerDelegate::imagePickerController_didFinishPickingMediaWithInfo>(
        cls, "imagePickerController:didFinishPickingMediaWithInfo:");
    objc::addMethod<&PickerDelegate::imagePickerControllerDidCancel>(
        cls, "imagePickerControllerDidCancel:");
}
// The plain macro registers no methods, which is what keeps this delegate silent.
OBJC_IMPLEMENT(SilentDelegate)

namespace {

// Returns the labels in the order of the visible cells. A cell without a label gives "(none)", so
// it spoils a comparison instead of dropping out of the list unseen.
std::vector<std::string> labelsOf(UIImagePickerGridView* grid) {
    std::vector<std::string> labels;
    for (const Ref<UIImageView>& cell : grid->visibleCells()) {
        labels.push_back(cell->accessibilityLabel().value_or("(none)"));
    }
    return labels;
}

// The device root is declared before the host controller, so it is built first and destroyed last;
// files outlive the controller that leads to them.
struct PickerFixture : interaction::WindowTest {
    TemporaryDeviceRoot root;
    Ref<UIViewController> host = UIViewController::alloc()->init();

    void SetUp() override {
        // The base SetUp comes first because the next lines use the window it provides.
        interaction::WindowTest::SetUp();
        window->setRootViewController(host.get());
        window->layoutIfNeeded();
    }

    // Presented as an app presents it: a page sheet over the host's screen.
    Ref<UIImagePickerController> showPicker(NSObject* delegate) {
        // Callers have their photos on disk before they call this, since the grid is examined as
        // soon as it returns.
        Ref<UIImagePickerController> picker = UIImagePickerController::alloc()->init();
        picker->setDelegate(delegate);
        host->presentViewController_animated_completion(picker.get(), true, nullptr);
        // Lets the animated presentation run out, so that taps computed from the layout land on a
        // sheet at rest.
        advance(1);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns a Ref.
        EXPECT_EQ(host->presentedViewController(), picker.get());
        return picker;
    }

    // IMG_0001.JPG to IMG_<count>.JPG, one small photo.
    void writeSamePhotos(int count) {
        // Encoded once and written under every name, which keeps large libraries cheap. The
        // pictures are identical, so only file names tell them apart.
        const Bytes photo = jpegOf(64, 64);
        for (int i = 1; i <= count; ++i) {
            char name[32];
            // Zero padding makes name order equal number order: without it IMG_10 would sort
            // before IMG_2. For 1 the name is IMG_0001.JPG, 12 characters and a terminator, well
            // within the buffer.
            std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
            root.writeFile(std::string(kCamera) + name, photo);
        }
    }

    // Taps the middle of the thumbnail of `index`.
    void tapThumbnail(UIImagePickerGridView* grid, size_t index) {
        // The item's rectangle is in the grid's own coordinates and the tap needs window
        // coordinates, hence the conversion with a null target view. The thumbnail must be on
        // screen; the callers use only the first row.
        const CGRect r = grid->rectForItem(index);
        tap(grid->convertPoint_toView(
            {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2}, nullptr));
    }
};

} // namespace

TEST_F(PickerFixture, TheLibraryListsPhotoFilesOldestFirst) {
    root.writeFile(std::string(kCamera) + "IMG_0002.JPG", jpegOf(64, 48));
    root.writeFile(std::string(kCamera) + "IMG_0001.PNG", pngOf(64, 48));
    root.writeFile(std::string(kCamera) + "IMG_0001.AAE", {'<', '?', 'x'});
    // JPEG content does not help a file whose name does not qualify.
    root.writeFile(std::string(kCamera) + ".hidden", jpegOf(8, 8));
    root.writeFile(std::string(kCamera) + "notes.txt", {'h', 'i'});
    root.writeFile(std::string(kCamera) + "img_0003.jpeg", jpegOf(64, 48));
    // Four bytes that are no picture, yet the file is expected in the list: the reader goes by
    // name, and leaving out what cannot load is the grid's part.
    root.writeFile("/var/mobile/Media/DCIM/101APPLE/IMG_0004.HEIC", {0, 0, 0, 24});
    // Writing a file below it makes IMG_0005.JPG a folder. Neither the folder nor the photo inside
    // it may be listed.
    root.writeFile("/var/mobile/Media/DCIM/101APPLE/IMG_0005.JPG/inside.JPG", jpegOf(8, 8));
    root.writeFile("/var/mobile/Media/DCIM/.MISC/info.plist", {'x'});

    std::vector<std::string> names;
    for (const uikit::LibraryPhoto& photo : uikit::PhotoLibraryReader::photos()) {
        names.push_back(photo.fileName);
        EXPECT_EQ(std::filesystem::path(photo.devicePath).filename(), photo.fileName);
    }
    // Folders come first and names second, so everything in 100APPLE precedes IMG_0004.HEIC in
    // 101APPLE. The extension matches in either case.
    EXPECT_EQ(names, (std::vector<std::string>{"IMG_0001.PNG", "IMG_0002.JPG", "img_0003.jpeg",
                                               "IMG_0004.HEIC"}));
    // A folder that does not exist gives an empty list, not a failure.
    EXPECT_TRUE(uikit::PhotoLibraryReader::photos("/var/mobile/Media/Nowhere").empty());
}

TEST_F(PickerFixture, TheGridShowsTheLibraryInOrderWithFileNamesAndLeavesOutWhatCannotLoad) {
    for (int i = 1; i <= 9; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
        // The fourth file has a photo's name but five bytes that do not load, so nine files give
        // eight thumbnails.
        root.writeFile(std::string(kCamera) + name,
                       i == 4 ? Bytes{0xff, 0xd8, 0xff, 0x00, 0x13} : jpegOf(120, 90, i));
    }
    Ref<UIImagePickerController> picker = showPicker(nullptr);
    EXPECT_TRUE(picker->isKindOfClass(UINavigationController::objcClass()));
    EXPECT_EQ(picker->title(), "Photos");
    EXPECT_EQ(picker->navigationBar()->title(), "Photos");
    // The picker's first screen has nothing to go back to, so there is no back title at all, as
    // opposed to an empty one.
    EXPECT_EQ(picker->navigationBar()->backTitle(), std::nullopt);
    EXPECT_EQ(picker->cancelButton()->currentTitle(), "Cancel");
    EXPECT_EQ(picker->cancelButton()->superview(), picker->navigationBar());
    EXPECT_EQ(picker->sourceType(), UIImagePickerControllerSourceTypePhotoLibrary);
    EXPECT_FALSE(picker->allowsEditing());
    EXPECT_EQ(picker->mediaTypes(), (std::vector<std::string>{"public.image"}));

    UIImagePickerGridView* grid = picker->gridView();
    // Four squares of 96 points with three gaps of 2 fill 4 * 96 + 3 * 2 = 390 points.
    EXPECT_EQ(grid->numberOfColumns(), 4);
    EXPECT_EQ(grid->itemSide(), 96);
    EXPECT_EQ(labelsOf(grid), (std::vector<std::string>{
                                  "IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG", "IMG_0005.JPG",
                                  "IMG_0006.JPG", "IMG_0007.JPG", "IMG_0008.JPG", "IMG_0009.JPG"}));
    // The rows start below the translucent bar that the grid runs under.
    const CGFloat inset = grid->topInset();
    EXPECT_EQ(inset, picker->navigationBar()->frame().size.height);
    // Index 5 in four columns is row 1, column 1, and the pitch is 96 + 2 = 98 points both ways.
    // The inset is added to y only.
    EXPECT_EQ(grid->rectForItem(5), CGRectMake(98, inset + 98, 96, 96));
    EXPECT_EQ(grid->cellForItem(5)->frame(), CGRectMake(98, inset + 98, 96, 96));
    // The gap left by IMG_0004.JPG closes: index 5 is the sixth photo that loads, which is
    // IMG_0007.JPG.
    EXPECT_EQ(grid->cellForItem(5)->image()->sourcePath(), std::string(kCamera) + "IMG_0007.JPG");
    EXPECT_EQ(grid->cellForItem(5)->contentMode(), UIViewContentModeScaleAspectFill);
}

TEST_F(PickerFixture, OnlyVisibleThumbnailsAreLoadedAndTheGridOpensAtTheNewest) {
    writeSamePhotos(200);
    Ref<UIImagePickerController> picker = showPicker(nullptr);
    UIImagePickerGridView* grid = picker->gridView();
    // 50 rows of 98 points below the bar's inset, opened at the end; the sheet shows nine rows
    // at most.
    const CGFloat shown = grid->bounds().size.height;
    const CGFloat inset = grid->topInset();
    EXPECT_GT(shown, 600);
    // 200 photos in four columns make 50 rows. The last row has no gap after it, so 2 points come
    // off: 4898 points plus the inset.
    EXPECT_EQ(grid->contentSize().height, inset + 50 * 98 - 2);
    // The largest offset there is: the end of the content lies on the lower edge of the grid.
    EXPECT_EQ(grid->contentOffset().y, inset + 50 * 98 - 2 - shown);
    const std::vector<Ref<UIImageView>> cells = grid->visibleCells();
    EXPECT_LE(cells.size(), 9u * 4);
    EXPECT_EQ(cells.back()->accessibilityLabel(), "IMG_0200.JPG");
    // The first photo is far above the shown part, so it has no cell.
    EXPECT_EQ(grid->cellForItem(0), nullptr);
    // Counts the image views really in the grid, because a cell that was merely hidden, or
    // forgotten on the way to the end, would not appear in visibleCells.
    size_t inGrid = 0;
    for (const Ref<UIView>& v : grid->subviews())
        inGrid += v->isKindOfClass(UIImageView::objcClass());
    EXPECT_EQ(inGrid, cells.size());
}

TEST_F(PickerFixture, AFingerThatStopsAFlickPicksNothing) {
    writeSamePhotos(200);
    Ref<PickerDelegate> delegate = PickerDelegate::alloc()->init();
    Ref<UIImagePickerController> picker = showPicker(delegate.get());
    UIImagePickerGridView* grid = picker->gridView();
    // Down towards the older photos, fast.
    Ref<UITouch> touch = drag({195, 300}, {195, 600}, 0.15);
    touchUp(touch, {195, 600});
    frames(0.2);
    // Without this the next touch could meet a grid at rest, where it would be an ordinary tap and
    // the test would prove nothing.
    ASSERT_TRUE(grid->isDecelerating());
    const CGPoint point = {150, 500};
    Ref<UITouch> catcher = touchDown(point);
    touchUp(catcher, point);
    // A second of frames gives a late pick the time to show up before the list is checked.
    frames(1);
    EXPECT_FALSE(grid->isDecelerating());
    EXPECT_TRUE(delegate->picked.empty());
    // On content at rest a tap picks.
    tap(point);
    // The same point as before now picks, so the earlier silence was due to the motion and not to
    // the place.
    EXPECT_EQ(delegate->picked.size(), 1u);
}

TEST_F(PickerFixture, ATapOnAThumbnailHandsTheDelegateTheFullSizeUprightImage) {
    // A portrait photo stored on its side (EXIF 6), a landscape JPEG, a PNG and a HEIC photo.
    root.writeFile(std::string(kCamera) + "IMG_0001.JPG", withExifOrientation(jpegOf(400, 300), 6));
    root.writeFile(std::string(kCamera) + "IMG_0002.JPG", jpegOf(640, 480));
    root.writeFile(std::string(kCamera) + "IMG_0003.PNG", pngOf(320, 200));
    // Noisy, so that the file is longer than the first read of a file image.
    imageio::PixelBuffer noisy = quadrantPixels(960, 640);
    // A fixed seed gives the same noise, and so the same file, on every run. The unsigned
    // arithmetic wraps, which is well defined.
    uint32_t state = 7;
    for (int y = 0; y < noisy.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(noisy.row(y));
        for (int x = 0; x < noisy.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            // The shift binds tighter than the mask: the top byte of the state is cut to 0 to 31
            // and flips only the lowest five bits of the pixel.
            row[x] ^= state >> 24 & 0x1f;
        }
    }
    const std::optional<Bytes> heic = imageio::HeifEncoder::encode(noisy, 85);
    ASSERT_TRUE(heic);
    // Checked because the size depends on the encoder: a file of 131072 bytes or less would no
    // longer cover a photo that takes more than one read.
    ASSERT_GT(heic->size(), 128u * 1024);
    root.writeFile(std::string(kCamera) + "IMG_0004.HEIC", *heic);
    Ref<PickerDelegate> delegate = PickerDelegate::alloc()->init();
    Ref<UIImagePickerController> picker = showPicker(delegate.get());
    UIImagePickerGridView* grid = picker->gridView();

    struct Case {
        size_t index;
        const char* file;
        CGSize size;
        UIImageOrientation orientation;
    };
    // The sizes are those of the upright picture: 400x300 stored pixels with EXIF 6 are shown as
    // 300x400.
    const Case cases[] = {
        {0, "IMG_0001.JPG", {300, 400}, UIImageOrientationRight},
        {1, "IMG_0002.JPG", {640, 480}, UIImageOrientationUp},
        {2, "IMG_0003.PNG", {320, 200}, UIImageOrientationUp},
        {3, "IMG_0004.HEIC", {960, 640}, UIImageOrientationUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Emptied for each case, so that a size of one means exactly one callback for this tap.
        delegate->picked.clear();
        tapThumbnail(grid, c.index);
        ASSERT_EQ(delegate->picked.size(), 1u);
        NSDictionary* info = delegate->picked.front().get();
        auto* image =
            static_cast<UIImage*>(info->objectForKey(UIImagePickerControllerOriginalImage));
        // The static_cast above checks nothing, so the pointer is tested for null and then for its
        // class before it is used as an image.
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(image->isKindOfClass(UIImage::objcClass()));
        EXPECT_EQ(image->size(), c.size);
        EXPECT_EQ(image->imageOrientation(), c.orientation);
        // Full size and decodable: the pixels are there when it is drawn.
        const auto pixels = image->decodedPixels(0, 0);
        ASSERT_NE(pixels, nullptr);
        // Only the longer side is compared, since it is 400 for the turned photo whether the
        // buffer holds stored or upright pixels.
        EXPECT_EQ(int(std::max(pixels->width(), pixels->height())),
                  int(std::max(c.size.width, c.size.height)));
        EXPECT_EQ(info->stringForKey(UIImagePickerControllerMediaType), "public.image");
        // The URL carries the device path, never the place of the temporary root on the host.
        EXPECT_EQ(info->stringForKey(UIImagePickerControllerImageURL),
                  std::string("file://") + kCamera + c.file);
        // The delegate decides: the picker stays until it is dismissed.
        EXPECT_EQ(host->presentedViewController(), picker.get());
    }
    EXPECT_EQ(delegate->cancelled, 0);
}

TEST_F(PickerFixture, CancelTellsTheDelegateAndASilentDelegateGetsTheDismissal) {
    root.writeFile(std::string(kCamera) + "IMG_0001.JPG", jpegOf(64, 48));
    Ref<PickerDelegate> delegate = PickerDelegate::alloc()->init();
    Ref<UIImagePickerController> picker = showPicker(delegate.get());
    UIButton* cancel = picker->cancelButton();
    const CGPoint centre = cancel->convertPoint_toView(
        {cancel->bounds().size.width / 2, cancel->bounds().size.height / 2}, nullptr);
    // Makes sure that Cancel is on the right, well away from the title tapped further down at x
    // 195.
    EXPECT_GT(centre.x, 300);
    tap(centre);
    EXPECT_EQ(delegate->cancelled, 1);
    EXPECT_TRUE(delegate->picked.empty());
    EXPECT_EQ(host->presentedViewController(), picker.get());
    // The title is not a button.
    tap({195, centre.y});
    EXPECT_EQ(delegate->cancelled, 1);
    // This delegate only records, so the picker is still up. It has to go before the same host can
    // present the next one.
    picker->dismissViewControllerAnimated_completion(false, nullptr);
    advance(1);

    // Both ways out of the picker are tried with a delegate that handles neither.
    for (const char* what : {"cancel", "pick"}) {
        SCOPED_TRACE(what);
        Ref<SilentDelegate> silent = SilentDelegate::alloc()->init();
        Ref<UIImagePickerController> other = showPicker(silent.get());
        // The centre was measured on the first picker. It serves again because the new one is
        // presented in the same way in the same window.
        if (std::string(what) == "cancel")
            tap(centre);
        else
            tapThumbnail(other->gridView(), 0);
        advance(1);
        EXPECT_EQ(host->presentedViewController(), nullptr);
        // The test still holds the picker, so this shows that its view has left the window and not
        // just that the object is gone.
        EXPECT_EQ(other->view()->window(), nullptr);
    }
}

TEST_F(PickerFixture, ARotatedPhotoPickedAndWrittenAsJpegReadsBackUpright) {
    root.writeFile(std::string(kCamera) + "IMG_0001.JPG", withExifOrientation(jpegOf(400, 300), 6));
    Ref<PickerDelegate> delegate = PickerDelegate::alloc()->init();
    Ref<UIImagePickerController> picker = showPicker(delegate.get());
    tapThumbnail(picker->gridView(), 0);
    ASSERT_EQ(delegate->picked.size(), 1u);
    auto* image = static_cast<UIImage*>(
        delegate->picked.front()->objectForKey(UIImagePickerControllerOriginalImage));
    // JPEG data can carry a rotation as a tag or in the pixels. The checks below want it in the
    // pixels: 300x400 with orientation 1. Dropping the tag alone would read back as 400x300.
    Ref<NSData> jpeg = UIImageJPEGRepresentation(image, 0.8);
    ASSERT_NE(jpeg, nullptr);
    ASSERT_TRUE(jpeg->writeToFile_atomically("/var/mobile/wallpaper.jpg", true));
    Ref<UIImage> back = UIImage::imageWithContentsOfFile("/var/mobile/wallpaper.jpg");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->size(), CGSizeMake(300, 400));
    EXPECT_EQ(back->imageOrientation(), UIImageOrientationUp);
    EXPECT_EQ(back->exifOrientation(), 1);
}

TEST_F(PickerFixture, APhotoLinkedOutOfTheRootIsNeitherShownNorPicked) {
    // Photos of 64x48 inside the device; the one outside is 80x60, so a picked image of that size
    // would have been read through the link.
    testsupport::TemporaryDirectory outside("lum-picker-outside");
    ASSERT_TRUE(testsupport::writeHostFile(outside / "IMG_0002.JPG", jpegOf(80, 60)));
    // This write also has to bring the camera folder into being, because create_symlink makes no
    // parent folders.
    root.writeFile(std::string(kCamera) + "IMG_0001.JPG", jpegOf(64, 48, 1));
    root.writeFile("/var/mobile/Media/Shared/IMG_0003.JPG", jpegOf(64, 48, 3));
    std::filesystem::create_symlink(outside / "IMG_0002.JPG",
                                    root.host(std::string(kCamera) + "IMG_0002.JPG"));
    // The target is a device path. It has to be resolved inside the device root, where the shared
    // photo exists, and so this link is followed while the one above is not.
    std::filesystem::create_symlink("/var/mobile/Media/Shared/IMG_0003.JPG",
                                    root.host(std::string(kCamera) + "IMG_0003.JPG"));
    // A listing taken before the picker runs, compared at the end to show that nothing was changed
    // outside the root.
    const std::vector<std::string> before = testsupport::listHostTree(outside.path());

    Ref<PickerDelegate> delegate = PickerDelegate::alloc()->init();
    Ref<UIImagePickerController> picker = showPicker(delegate.get());
    UIImagePickerGridView* grid = picker->gridView();
    ASSERT_EQ(labelsOf(grid), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0003.JPG"}));
    for (size_t index = 0; index < 2; ++index)
        tapThumbnail(grid, index);
    ASSERT_EQ(delegate->picked.size(), 2u);
    for (const Ref<NSDictionary>& info : delegate->picked) {
        auto* image =
            static_cast<UIImage*>(info->objectForKey(UIImagePickerControllerOriginalImage));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size(), CGSizeMake(64, 48));
    }
    EXPECT_EQ(testsupport::listHostTree(outside.path()), before);
}

TEST(UIImagePickerControllerTest, SourceTypesAndInfoDictionaryValues) {
    EXPECT_TRUE(UIImagePickerController::isSourceTypeAvailable(
        UIImagePickerControllerSourceTypePhotoLibrary));
    EXPECT_FALSE(
        UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypeCamera));
    Ref<UIImagePickerController> picker = UIImagePickerController::alloc()->init();
    // Choosing the source that is not available is ignored, and the photo library stays in force.
    picker->setSourceType(UIImagePickerControllerSourceTypeCamera);
    EXPECT_EQ(picker->sourceType(), UIImagePickerControllerSourceTypePhotoLibrary);

    // An entry with a null object is left out, so three entries give a count of two.
    Ref<NSDictionary> info =
        NSDictionary::dictionaryWithEntries({{"object", Ref<NSObject>(picker.get())},
                                             {"text", std::string("x")},
                                             {"nil", Ref<NSObject>()}});
    EXPECT_EQ(info->count(), 2u);
    EXPECT_EQ(info->objectForKey("object"), picker.get());
    // Strings and objects are kept apart: asking for one kind through the accessor of the other
    // gives nothing, not a conversion.
    EXPECT_EQ(info->objectForKey("text"), nullptr);
    EXPECT_EQ(info->stringForKey("text"), "x");
    EXPECT_EQ(info->stringForKey("object"), std::nullopt);
    EXPECT_EQ(info->allKeys(), (std::vector<std::string>{"object", "text"}));
}

// The grid runs under the translucent bar, from the sheet's top: scrolled to its top, the first
// row shows whole just below the bar, and a tap on the bar over a row picks nothing.
TEST_F(PickerFixture, TheGridRunsUnderATranslucentBarWithItsFirstRowBelowIt) {
    // Ten rows, 978 points and the inset: longer than the sheet, so there is something to scroll.
    writeSamePhotos(40);
    Ref<PickerDelegate> delegate = PickerDelegate::alloc()->init();
    Ref<UIImagePickerController> picker = showPicker(delegate.get());
    UIImagePickerGridView* grid = picker->gridView();
    UINavigationBar* bar = picker->navigationBar();
    EXPECT_TRUE(bar->isTranslucent());
    EXPECT_EQ(grid->frame().origin.y, 0) << "the grid starts at the sheet's top, under the bar";
    EXPECT_EQ(grid->frame().size.height, picker->view()->bounds().size.height);
    EXPECT_EQ(grid->topInset(), bar->frame().size.height);
    EXPECT_GE(bar->frame().size.height, UINavigationBar::kBarHeight);

    // The grid opens at its newest photos, so it has to be moved to the top before the first row
    // can be measured.
    grid->setContentOffset({0, 0});
    grid->layoutIfNeeded();
    const CGRect first = grid->convertRect_toView(grid->rectForItem(0), picker->view());
    EXPECT_EQ(first.origin.y, bar->frame().size.height);
    EXPECT_EQ(first.size.height, 96);
    // One point on either side of the bar's lower edge: above it there is no item although the
    // grid extends there, below it is the first photo.
    EXPECT_EQ(grid->itemAtPoint({10, grid->topInset() - 1}), std::nullopt);
    EXPECT_EQ(grid->itemAtPoint({10, grid->topInset() + 1}), std::optional<size_t>(0));
}
