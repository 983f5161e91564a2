/*
 * Presents the wallpaper list from a plain home controller and works it by touch: row taps, the
 * photo picker and long-press menus. Results are checked both in the visible cells and in the
 * files of the wallpaper folder, whose names are a row's key, with "Dark" added for the dark
 * photo. Tests write page names and library photos first, then call open(), which replaces the
 * shared `list` that the helpers work on. Presentations and menus animate, so the helpers advance
 * the clock before they look at the outcome.
 */
#include "LUMWallpaperCell.h"
#include "LUMWallpaperViewController.h"
#include "PrefsFixture.h"

#include <shared/LumioraContract.h>

#include <Foundation/NSIndexPath.h>
#include <HostKit/TouchDelivery.h>
#include <UIKit/UIButton.h>
#include <UIKit/UIContextMenuInteraction.h>
#include <UIKit/UIFeedbackGenerator.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIImagePickerController.h>
#include <UIKit/UILabel.h>
#include <UIKit/UITableViewCell.h>
#include <UIKit/UITouch.h>
#include <UIKit/UIVisualEffectView.h>
#include <ZentrovaKit/ZVPrefsManager.h>
#include <objc/message.h>
#include <testing/FullFolder.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Section 0 holds the single fallback row; the page rows are in this one.
constexpr int kPageSection = 1;

class WallpaperList : public PrefsFixture {
protected:
    void SetUp() override {
        PrefsFixture::SetUp();
        // The presenting controller is kept as a member because tests ask it whether the list is
        // still presented.
        home = UIViewController::alloc()->init();
        show(home);
    }

    // Replaces the whole stored array. The position of a name decides its row, so "Wallpaper0" at
    // index 0 becomes "Page 1".
    static void storePages(std::vector<std::string> names) {
        PropertyList array = PropertyList::array();
        for (auto& n : names)
            array.append(n);
        ZVPrefsManager::sharedInstance()->setObject_forKey_ID(array, lumiora::kImageArrayKey,
                                                              lumiora::kPrefsDomain);
    }
    // The list, presented from the home screen as the pane presents it, settled.
    LUMWallpaperViewController* open() {
        // A fresh controller for each call. The second of clock time lets the presentation finish,
        // so that later taps meet the list at its final place.
        list = LUMWallpaperViewController::alloc()->init();
        home->presentViewController_animated_completion(list, true, nullptr);
        advance(1);
        return list.get();
    }
    UITableView* table() { return list->tableView(); }
    int64_t rows(int64_t section) {
        // Sends the data source message to the controller itself, so the count includes rows that
        // are not on screen. The template argument has to match the method's real return type, as
        // the runtime does not check it.
        return objc_msgSend<int64_t>(
            list.get(), sel_registerName("tableView:numberOfRowsInSection:"), table(), section);
    }
    // Takes section before row, the reverse of NSIndexPath's order. A table has no cell for a row
    // that is out of view, so the result is null there as well as for a cell of another class;
    // callers assert before they use it.
    LUMWallpaperCell* cellAt(int64_t section, int64_t row) {
        UITableViewCell* cell =
            table()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(row, section));
        return cell && cell->isKindOfClass(LUMWallpaperCell::objcClass())
                   ? static_cast<LUMWallpaperCell*>(cell)
                   : nullptr;
    }
    // Null means that nothing is presented or that it is not a picker, so a false result after a
    // pick or a cancel shows that the picker has closed.
    UIImagePickerController* picker() {
        UIViewController* shown = list->presentedViewController();
        return shown && shown->isKindOfClass(UIImagePickerController::objcClass())
                   ? static_cast<UIImagePickerController*>(shown)
                   : nullptr;
    }
    // Taps a row, then the picker's thumbnail `photo` (oldest first), and lets it close.
    void pick(int64_t section, int64_t row, size_t photo) {
        // A failed ASSERT leaves this helper but not the test that called it, so the test's later
        // checks still run and may fail as a result.
        LUMWallpaperCell* cell = cellAt(section, row);
        ASSERT_TRUE(cell);
        tap(cell);
        advance(1);
        ASSERT_TRUE(picker()) << "a tap on a row opens the picker";
        // The grid needs a layout pass before its thumbnail cells can be looked up and hit at
        // their positions.
        window->layoutIfNeeded();
        UIImageView* thumbnail = picker()->gridView()->cellForItem(photo);
        ASSERT_TRUE(thumbnail);
        tap(thumbnail);
        advance(1);
        EXPECT_FALSE(picker()) << "the picker closes after a pick";
    }
    void cancelPicker(int64_t section, int64_t row) {
        tap(cellAt(section, row));
        advance(1);
        ASSERT_TRUE(picker());
        tap(picker()->cancelButton());
        advance(1);
        EXPECT_FALSE(picker());
    }
    // Photos in the library, oldest first: red 1200 x 900, green 600 x 800.
    void fillLibrary() {
        // The two photos differ in width, 1200 against 600, so a test can tell from the stored
        // file's width which one was saved.
        writeJpeg("/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG", 1200, 900, 230, 20, 20);
        writeJpeg("/var/mobile/Media/DCIM/100APPLE/IMG_0002.JPG", 600, 800, 20, 230, 20);
    }
    // A finger held on a row's centre for the long-press time, then lifted; the menu settled.
    void longPress(int64_t section, int64_t row) {
        LUMWallpaperCell* cell = cellAt(section, row);
        ASSERT_TRUE(cell);
        const CGRect bounds = cell->bounds();
        const CGPoint centre =
            cell->convertPoint_toView({CGRectGetMidX(bounds), CGRectGetMidY(bounds)}, window);
        Ref<UITouch> touch = TouchDelivery::begin(window, centre);
        // 36 steps of 1/60 s hold the finger for 0.6 s, frame by frame rather than in one jump.
        // The finger lifts at the point where it came down, so there is no movement that could
        // turn the press into a scroll.
        for (int frame = 0; frame < 36; ++frame)
            advance(1.0 / 60);
        TouchDelivery::end(touch, centre);
        advance(1);
    }
    // The open menu of the row's cell, nil when none is open.
    UIContextMenuInteraction* menuOf(int64_t section, int64_t row) {
        LUMWallpaperCell* cell = cellAt(section, row);
        if (!cell) return nullptr;
        // The first context menu interaction on the cell decides; if its menu is closed the answer
        // is null, even though the interaction exists.
        for (const Ref<UIInteraction>& i : cell->interactions())
            if (i->isKindOfClass(UIContextMenuInteraction::objcClass())) {
                auto* menu = static_cast<UIContextMenuInteraction*>(i.get());
                return menu->isMenuVisible() ? menu : nullptr;
            }
        return nullptr;
    }
    // The titles of the open menu's rows, top to bottom.
    std::vector<std::string> menuTitles(UIContextMenuInteraction* menu) {
        // Pairs of y and title, sorted by y in window coordinates: the order of subviews need not
        // be the order on screen. Each label found in the platter counts as a row title.
        std::vector<std::pair<CGFloat, std::string>> rows;
        // A std::function, because the lambda has to call itself by name to walk the view tree.
        std::function<void(UIView*)> visit = [&](UIView* v) {
            if (v->isKindOfClass(UILabel::objcClass()))
                rows.emplace_back(v->convertRect_toView(v->bounds(), window).origin.y,
                                  static_cast<UILabel*>(v)->text().value_or(""));
            for (const Ref<UIView>& sub : v->subviews())
                visit(sub);
        };
        visit(menu->menuPlatterView());
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> titles;
        for (auto& [y, title] : rows)
            titles.push_back(title);
        return titles;
    }
    // A tap on the open menu's row titled `title`.
    void choose(UIContextMenuInteraction* menu, const std::string& title) {
        // Searches depth first and returns the first label whose whole text matches, so "Remove
        // Photo" does not hit "Remove Dark Photo". The tap on the label falls within the row that
        // contains it.
        std::function<UIView*(UIView*)> find = [&](UIView* v) -> UIView* {
            if (v->isKindOfClass(UILabel::objcClass()) && static_cast<UILabel*>(v)->text() == title)
                return v;
            for (const Ref<UIView>& sub : v->subviews())
                if (UIView* found = find(sub)) return found;
            return nullptr;
        };
        UIView* label = find(menu->menuPlatterView());
        ASSERT_TRUE(label) << title;
        tap(label);
        advance(1);
    }
    // Picks library photo `photo` in the open picker.
    void pickInPicker(size_t photo) {
        ASSERT_TRUE(picker());
        window->layoutIfNeeded();
        UIImageView* thumbnail = picker()->gridView()->cellForItem(photo);
        ASSERT_TRUE(thumbnail);
        tap(thumbnail);
        advance(1);
    }
    static Ref<UIImage> stored(const std::string& name) {
        // Reads the file from disk each time, since imageWithContentsOfFile does not use UIKit's
        // image cache; a file that was replaced or deleted is seen as such. Null when there is no
        // readable image.
        return UIImage::imageWithContentsOfFile(std::string(lumiora::kWallpaperDirectory) + "/" +
                                                name + ".png");
    }

    Ref<UIViewController> home;
    Ref<LUMWallpaperViewController> list;
};

TEST_F(WallpaperList, ListsTheFallbackThenOnePageRowPerRecordedName) {
    storePages({"Wallpaper0", "Wallpaper1", "Wallpaper2"});
    // Just two of the four rows get a file, with widths of 40 and 50, so a preview shown in the
    // wrong row is noticed.
    writeJpeg(std::string(lumiora::kWallpaperDirectory) + "/Wallpaper1.png", 40, 30, 0, 0, 255);
    writeJpeg(std::string(lumiora::kWallpaperDirectory) + "/defaultWallpaper.png", 50, 20, 9, 9, 9);
    open();
    EXPECT_EQ(rows(0), 1);
    EXPECT_EQ(rows(kPageSection), 3);
    EXPECT_EQ(table()->numberOfSections(), 2);
    // Asks the controller directly, as rows() does; the result is optional because a section may
    // have no title.
    auto header = [&](int64_t s) {
        return objc_msgSend<std::optional<std::string>>(
            list.get(), sel_registerName("tableView:titleForHeaderInSection:"), table(), s);
    };
    EXPECT_EQ(header(0), "Default");
    EXPECT_EQ(header(1), "Wallpaper");

    LUMWallpaperCell* fallback = cellAt(0, 0);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->titleLabel()->text(), "Fallback Wallpaper");
    EXPECT_EQ(fallback->subtitleLabel()->text(), "Choose wallpaper");
    EXPECT_EQ(fallback->reuseIdentifier(), "DefaultCell");
    ASSERT_TRUE(fallback->preview()->image());
    EXPECT_EQ(fallback->preview()->image()->pixelSize().width, 50);

    struct Row {
        int64_t row;
        const char* title;
        int previewWidth; // 0: none
    };
    // Titles count from 1 and names from 0: row 1 is "Page 2" and shows Wallpaper1.png, the one
    // page with a file.
    for (const Row& r : {Row{0, "Page 1", 0}, Row{1, "Page 2", 40}, Row{2, "Page 3", 0}}) {
        SCOPED_TRACE(r.title);
        LUMWallpaperCell* cell = cellAt(kPageSection, r.row);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->titleLabel()->text(), r.title);
        EXPECT_EQ(cell->subtitleLabel()->text(), "Choose wallpaper");
        EXPECT_EQ(cell->reuseIdentifier(), "WallpaperCell");
        ASSERT_TRUE(cell->icon()->image());
        EXPECT_TRUE(cell->icon()->image()->isSymbolImage());
        EXPECT_EQ(cell->icon()->tintColor(), list->accentColour());
        if (r.previewWidth)
            EXPECT_EQ(cell->preview()->image()->pixelSize().width, r.previewWidth);
        else
            EXPECT_FALSE(cell->preview()->image()) << "no file: an empty preview";
    }
}

TEST_F(WallpaperList, ThePageCountFollowsTheNamesOnly) {
    struct Case {
        const char* name;
        std::optional<PropertyList> imageArray;
        int64_t totalPages;
        int64_t pageRows;
    };
    // In each case the total page count differs from the expected number of rows, for instance 2
    // against five names, so a list that used the total would fail. A value that is not an array
    // yields no page rows, even the number 7, and the text of a name does not matter, not even an
    // empty one.
    const Case cases[] = {
        {"absent", std::nullopt, 4, 0},
        {"five names whatever they say",
         PropertyList::array().append("x").append("y").append("z").append("").append("Wallpaper9"),
         2, 5},
        {"empty", PropertyList::array(), 3, 0},
        {"not an array", PropertyList("Wallpaper0"), 1, 0},
        {"a number", PropertyList(7), 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZVPrefsManager::sharedInstance()->setObject_forKey_ID(c.imageArray, lumiora::kImageArrayKey,
                                                              lumiora::kPrefsDomain);
        ZVPrefsManager::sharedInstance()->setInt_forKey_ID(c.totalPages, lumiora::kTotalPagesKey,
                                                           lumiora::kPrefsDomain);
        open();
        EXPECT_EQ(rows(0), 1);
        EXPECT_EQ(rows(kPageSection), c.pageRows);
        // home can present one controller at a time, so the list has to be gone before the next
        // case opens another.
        list->dismissViewControllerAnimated_completion(false, nullptr);
        advance(1);
    }
}

TEST_F(WallpaperList, HeaderAboveAPlainTableOfSeventyPointRows) {
    storePages({"Wallpaper0", "Wallpaper1"});
    open();
    ZVHeaderView* header = list->headerView();
    ASSERT_TRUE(header);
    const CGRect headerFrame = header->frame();
    EXPECT_DOUBLE_EQ(headerFrame.size.height, 65);
    EXPECT_DOUBLE_EQ(headerFrame.origin.y, 0) << "the root view's top, not the safe area";
    EXPECT_DOUBLE_EQ(headerFrame.size.width, list->view()->bounds().size.width);
    // Header and table meet without a gap: the header covers y 0 to 65, and the table runs from 65
    // to the bottom of the root view.
    EXPECT_DOUBLE_EQ(table()->frame().origin.y, CGRectGetMaxY(headerFrame));
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(table()->frame()), list->view()->bounds().size.height);
    EXPECT_EQ(table()->style(), UITableViewStyleGrouped);
    EXPECT_EQ(table()->separatorStyle(), UITableViewCellSeparatorStyleNone);
    EXPECT_EQ(table()->backgroundColor(), UIColor::clearColor());
    for (auto [s, r] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}}) {
        LUMWallpaperCell* cell = cellAt(s, r);
        ASSERT_TRUE(cell);
        EXPECT_DOUBLE_EQ(cell->frame().size.height, 70);
        EXPECT_EQ(cell->backgroundColor(), UIColor::clearColor());
        UIView* selected = static_cast<UITableViewCell*>(cell)->selectedBackgroundView();
        ASSERT_TRUE(selected) << "no selection colour, through the appearance proxy";
        EXPECT_EQ(selected->backgroundColor(), UIColor::clearColor());
    }
    // The right button and the blur are in place but start fully transparent.
    EXPECT_EQ(header->rightButton()->alpha(), 0.0);
    EXPECT_EQ(header->blurView()->alpha(), 0.0);
}

TEST_F(WallpaperList, TheInvisibleRightButtonTakesNoTapAndXmarkClosesWithoutWriting) {
    fillLibrary();
    open();
    pick(0, 0, 0);
    const std::vector<uint8_t> before = wallpaperBytes("defaultWallpaper.png");
    // Without a file, the comparison at the end would match two empty results and prove nothing.
    ASSERT_FALSE(before.empty());

    UIButton* right = list->headerView()->rightButton();
    // tap() goes by position and returns whatever was hit there; hit testing passes over a view
    // with alpha 0, so the button cannot be the answer.
    EXPECT_NE(tap(right), right) << "alpha 0 takes no touches";
    EXPECT_EQ(home->presentedViewController(), list.get());

    tap(list->headerView()->leftButton());
    advance(1);
    EXPECT_FALSE(home->presentedViewController()) << "xmark dismisses the list";
    EXPECT_EQ(wallpaperBytes("defaultWallpaper.png"), before) << "the earlier pick stays";
}

TEST_F(WallpaperList, APickShowsInItsRowAndIsStoredAtOnceUnderItsKey) {
    storePages({"Wallpaper0", "Wallpaper1", "Wallpaper2"});
    fillLibrary();
    open();
    struct Case {
        const char* name;
        int64_t section, row;
        const char* key;
    };
    for (const Case& c : {Case{"Fallback Wallpaper", 0, 0, "defaultWallpaper"},
                          Case{"Page 2", 1, 1, "Wallpaper1"}}) {
        SCOPED_TRACE(c.name);
        pick(c.section, c.row, 0);
        UIImage* shown = cellAt(c.section, c.row)->preview()->image();
        ASSERT_TRUE(shown);
        // An image read back from the folder would carry that folder's path, so the source path
        // shows where the preview came from.
        EXPECT_EQ(shown->sourcePath(), "/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG")
            << "the picked image itself, not the file read back";
        const std::vector<uint8_t> bytes = wallpaperBytes(std::string(c.key) + ".png");
        ASSERT_GE(bytes.size(), 2u);
        // 0xff 0xd8 opens a JPEG stream, so the data is JPEG although the file name ends in .png.
        // The size check above keeps both reads within the data.
        EXPECT_EQ(bytes[0], 0xff);
        EXPECT_EQ(bytes[1], 0xd8);
        Ref<UIImage> file = stored(c.key);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->pixelSize().width, 1200) << "full size, unedited";
        EXPECT_EQ(file->pixelSize().height, 900);
    }
    // The pages that were not picked must have no file, which rules out a save under a
    // neighbouring index.
    EXPECT_FALSE(stored("Wallpaper0"));
    EXPECT_FALSE(stored("Wallpaper2"));
}

TEST_F(WallpaperList, TheSecondPickForARowReplacesTheFirst) {
    storePages({"Wallpaper0"});
    fillLibrary();
    open();
    pick(1, 0, 0);
    pick(1, 0, 1);
    // The first pick was 1200 wide and the second 600, so a width of 600 means the file was
    // overwritten.
    Ref<UIImage> file = stored("Wallpaper0");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->pixelSize().width, 600);
}

TEST_F(WallpaperList, CancellingWritesNothingAndLeavesTheTargetForTheNextTap) {
    storePages({"Wallpaper0", "Wallpaper1", "Wallpaper2"});
    fillLibrary();
    open();
    cancelPicker(1, 2); // Page 3
    // The whole folder is checked, so a file under a wrong name would be noticed too.
    EXPECT_TRUE(std::filesystem::is_empty(hostPath(lumiora::kWallpaperDirectory)));
    EXPECT_FALSE(cellAt(1, 2)->preview()->image());
    // The tap on Page 3 set the index to 2, and cancelling does not reset it. The pick for the
    // fallback below must therefore go by the separate default flag; going by the index would
    // write Wallpaper2.
    EXPECT_EQ(list->wallpaperIndex(), 2);

    pick(0, 0, 0); // then the fallback: only its file is written
    EXPECT_TRUE(stored("defaultWallpaper"));
    EXPECT_FALSE(stored("Wallpaper2"));
    EXPECT_EQ(list->wallpaperIndex(), 2) << "the fallback leaves the page index as it was";
}

TEST_F(WallpaperList, APickForARowScrolledOutOfViewIsStillStored) {
    std::vector<std::string> names;
    // Thirty rows of 70 points make 2100 points, which puts the last one outside the visible part
    // of the table.
    for (int i = 0; i < 30; ++i)
        names.push_back(lumiora::pageName(i));
    storePages(names);
    fillLibrary();
    open();
    tap(cellAt(0, 0));
    advance(1);
    ASSERT_TRUE(picker());
    // While the picker is up the target is moved far down and scrolled away.
    list->setIsDefaultImage(false);
    list->setWallpaperIndex(29);
    // With no cell to be had for the target, the save has to take its key from the controller's
    // state alone.
    ASSERT_FALSE(cellAt(1, 29)) << "row 29 is not on screen";
    tap(picker()->gridView()->cellForItem(1));
    advance(1);
    Ref<UIImage> file = stored("Wallpaper29");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->pixelSize().width, 600);
}

TEST_F(WallpaperList, APickWithoutAnImageStoresNothingAndClosesThePicker) {
    fillLibrary();
    open();
    tap(cellAt(0, 0));
    advance(1);
    UIImagePickerController* shown = picker();
    ASSERT_TRUE(shown);
    // An info dictionary with a media type but no image entry. A tap on a thumbnail would deliver
    // an image, so the delegate method is called directly.
    Ref<NSDictionary> info = NSDictionary::dictionaryWithEntries(
        {{UIImagePickerControllerMediaType, std::string("public.image")}});
    objc_msgSend<void>(list.get(),
                       sel_registerName("imagePickerController:didFinishPickingMediaWithInfo:"),
                       shown, info.get());
    advance(1);
    // The delegate method has to close the picker itself, also when it finds nothing to save.
    EXPECT_FALSE(picker());
    EXPECT_TRUE(std::filesystem::is_empty(hostPath(lumiora::kWallpaperDirectory)));
}

TEST_F(WallpaperList, ThePickerOpensOnThePhotoLibraryWithoutEditing) {
    fillLibrary();
    open();
    tap(cellAt(0, 0));
    advance(1);
    ASSERT_TRUE(picker());
    EXPECT_EQ(picker()->sourceType(), UIImagePickerControllerSourceTypePhotoLibrary);
    EXPECT_FALSE(picker()->allowsEditing());
    EXPECT_EQ(picker()->delegate(), list.get());
    // Set by the tap on the fallback row; it is what sends the pick to the fallback and not to a
    // page.
    EXPECT_TRUE(list->isDefaultImage());
}

TEST_F(WallpaperList, ARowsMenuOffersToRemoveOnlyWhatIsStored) {
    storePages({"Wallpaper0", "Wallpaper1"});
    // These files are written before the menus open, because a "Remove" entry appears just where
    // its file exists. Light and dark are judged apart: the fallback has a dark file alone and
    // offers "Remove Dark Photo" without "Remove Photo".
    writeJpeg(lumiora::wallpaperPath("Wallpaper1"), 30, 60, 200, 0, 0);
    writeJpeg(lumiora::wallpaperPath("Wallpaper1Dark"), 30, 60, 0, 0, 200);
    writeJpeg(lumiora::wallpaperPath("defaultWallpaperDark"), 30, 60, 0, 0, 200);
    open();
    struct Case {
        const char* name;
        int64_t section, row;
        std::vector<std::string> titles;
    } cases[] = {
        {"a page without photos", 1, 0, {"Choose Photo", "Choose Dark Photo"}},
        {"a page with both",
         1,
         1,
         {"Choose Photo", "Remove Photo", "Choose Dark Photo", "Remove Dark Photo"}},
        {"the fallback with a dark photo only",
         0,
         0,
         {"Choose Photo", "Choose Dark Photo", "Remove Dark Photo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the count of one belongs to this press alone.
        UIFeedbackGenerator::clearRecordedFeedback();
        longPress(c.section, c.row);
        UIContextMenuInteraction* menu = menuOf(c.section, c.row);
        ASSERT_TRUE(menu);
        EXPECT_EQ(menuTitles(menu), c.titles);
        ASSERT_EQ(UIFeedbackGenerator::recordedFeedback().size(), 1u);
        EXPECT_EQ(UIFeedbackGenerator::recordedFeedback()[0].style, "light");
        EXPECT_FALSE(picker()) << "a press is no tap";
        // The menu has to close before the next case presses another row, as it would otherwise
        // lie over the table.
        menu->dismissMenu();
        advance(1);
    }
}

TEST_F(WallpaperList, RemovePhotoDeletesTheFileAndBlanksThePreviewOnly) {
    storePages({"Wallpaper0"});
    writeJpeg(lumiora::wallpaperPath("Wallpaper0"), 30, 60, 200, 0, 0);
    writeJpeg(lumiora::wallpaperPath("Wallpaper0Dark"), 30, 60, 0, 0, 200);
    // The page's dark photo and the fallback's photo are there to show that a removal deletes one
    // file and leaves its neighbours.
    writeJpeg(lumiora::fallbackWallpaperPath(), 30, 60, 0, 200, 0);
    open();
    ASSERT_TRUE(cellAt(1, 0)->preview()->image());

    longPress(1, 0);
    choose(menuOf(1, 0), "Remove Photo");
    EXPECT_FALSE(stored("Wallpaper0"));
    // The preview stays blank although a dark photo and a fallback photo still exist; neither
    // stands in for the missing one.
    EXPECT_FALSE(cellAt(1, 0)->preview()->image()) << "the preview goes blank";
    EXPECT_TRUE(stored("Wallpaper0Dark")) << "the dark photo stays";
    EXPECT_TRUE(stored("defaultWallpaper"));
    EXPECT_FALSE(picker());

    longPress(1, 0);
    choose(menuOf(1, 0), "Remove Dark Photo");
    EXPECT_FALSE(stored("Wallpaper0Dark"));
    EXPECT_TRUE(stored("defaultWallpaper"));
    // With both files gone the menu is back to the two "Choose" entries, so its contents are
    // worked out anew for each press.
    longPress(1, 0);
    EXPECT_EQ(menuTitles(menuOf(1, 0)),
              (std::vector<std::string>{"Choose Photo", "Choose Dark Photo"}));
}

TEST_F(WallpaperList, ChooseDarkPhotoStoresItBesideTheLightOneAndChoosePhotoIsATap) {
    storePages({"Wallpaper0"});
    fillLibrary();
    open();
    longPress(0, 0);
    choose(menuOf(0, 0), "Choose Dark Photo");
    // Photo 1 is the 600-wide one, so the dark file can be told from the 1200-wide light photo
    // picked later.
    pickInPicker(1);
    Ref<UIImage> dark = stored("defaultWallpaperDark");
    ASSERT_TRUE(dark);
    EXPECT_EQ(dark->pixelSize().width, 600) << "full size, as the light photo";
    const std::vector<uint8_t> bytes = wallpaperBytes("defaultWallpaperDark.png");
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0xff) << "JPEG data under the .png name";
    EXPECT_FALSE(stored("defaultWallpaper"));
    EXPECT_FALSE(cellAt(0, 0)->preview()->image()) << "the row shows the light photo";

    longPress(1, 0);
    choose(menuOf(1, 0), "Choose Photo");
    pickInPicker(0);
    ASSERT_TRUE(stored("Wallpaper0"));
    EXPECT_EQ(stored("Wallpaper0")->pixelSize().width, 1200);
    EXPECT_TRUE(cellAt(1, 0)->preview()->image());
    // A later plain tap picks the light photo again, not the dark one.
    pick(0, 0, 0);
    // The fallback row was last used for its dark photo. The light file now exists at 1200 and the
    // dark one is still 600 wide, so the plain tap went back to the light key.
    ASSERT_TRUE(stored("defaultWallpaper"));
    EXPECT_EQ(stored("defaultWallpaper")->pixelSize().width, 1200);
    EXPECT_EQ(stored("defaultWallpaperDark")->pixelSize().width, 600);
}

TEST_F(WallpaperList, ASaveThatFailsKeepsWhatIsStoredAndGivesOneErrorHaptic) {
    storePages({"Wallpaper0", "Wallpaper1"});
    fillLibrary();
    writeJpeg(lumiora::wallpaperPath("Wallpaper1"), 30, 60, 0, 0, 200);
    open();
    ASSERT_TRUE(cellAt(1, 1)->preview()->image());
    // Taken before the failing saves, so the stored file can be compared byte for byte during and
    // after them.
    const std::vector<uint8_t> bytes = wallpaperBytes("Wallpaper1.png");
    {
        // The inner braces set how long this object lives: both picks run while it exists, and the
        // checks after the closing brace run once it has been destroyed.
        testsupport::FullFolder full(hostPath(lumiora::kWallpaperDirectory));
        // GTEST_SKIP returns from the test, so where the folder cannot be put into this state the
        // checks below do not run at all.
        if (!full.active()) GTEST_SKIP() << full.how();
        SCOPED_TRACE(full.how());
        UIFeedbackGenerator::clearRecordedFeedback();
        // First a row that has a stored picture, then one that has none: the first must keep its
        // old file, the second must end up without one.
        pick(1, 1, 0);
        pick(1, 0, 0);
        EXPECT_EQ(wallpaperBytes("Wallpaper1.png"), bytes) << "the stored file is untouched";
        EXPECT_FALSE(stored("Wallpaper0"));
    }
    ASSERT_TRUE(cellAt(1, 1)->preview()->image());
    // The stored picture is 30 wide and the pick 1200, so the width tells which of them the row
    // shows after the failure.
    EXPECT_EQ(cellAt(1, 1)->preview()->image()->pixelSize().width, 30)
        << "the stored picture, not the pick";
    EXPECT_FALSE(cellAt(1, 0)->preview()->image()) << "nothing stored: nothing shown";
    std::vector<std::string> haptics;
    // Joins kind and style, so a wrong style fails as well as a wrong count. The whole list is
    // compared, so a further haptic of another kind would also be noticed.
    for (const UIFeedbackRecord& r : UIFeedbackGenerator::recordedFeedback())
        haptics.push_back(r.kind + "." + r.style.value_or(""));
    EXPECT_EQ(haptics, (std::vector<std::string>{"notification.error", "notification.error"}))
        << "one per failed save";
    EXPECT_EQ(wallpaperBytes("Wallpaper1.png"), bytes);
}

} // namespace
