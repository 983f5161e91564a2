#include "TestMain.h"
#include "Tweak.h"
#include "TweakFixture.h"
#include <testing/FakeSpringBoard.h>

#include <shared/LumioraContract.h>

#include <Foundation/PropertyList.h>
#include <QuartzCore/CABasicAnimation.h>
#include <QuartzCore/CALayer.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIImageView.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIWindow.h>
#include <ZentrovaKit/ZVPrefsManager.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using lumiora::kImageArrayKey;
using lumiora::kPrefsDomain;
using lumiora::kTotalPagesKey;

namespace {

ZVPrefsManager* prefs() {
    return ZVPrefsManager::sharedInstance();
}

// The marker strings keep a missing key and a value of the wrong type apart from a stored empty
// array, which comes back as an empty vector.
std::vector<std::string> storedNames() {
    std::vector<std::string> names;
    std::optional<PropertyList> value = prefs()->objectForKey_ID(kImageArrayKey, kPrefsDomain);
    if (!value) return {"<absent>"};
    if (!value->arrayValue()) return {"<not an array>"};
    for (const PropertyList& name : *value->arrayValue())
        names.push_back(*name.stringValue());
    return names;
}

// The list the hooks should store for `n` pages: 2 gives Wallpaper0 and Wallpaper1, and 0 gives an
// empty list.
std::vector<std::string> pageNames(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back("Wallpaper" + std::to_string(i));
    return names;
}

// The wallpaper views at the bottom of the scroll view, bottom first.
std::vector<UIImageView*> wallpaperViews(SBRootFolderController* controller) {
    // Picks out image views wherever they lie among the subviews, so the tests check separately
    // that they are behind the icons. The pointers are borrowed from the scroll view's references,
    // so collect them after the appearance under test.
    std::vector<UIImageView*> views;
    for (const Ref<UIView>& v : controller->_contentView->_scrollView->subviews())
        if (v->isKindOfClass(UIImageView::objcClass()))
            views.push_back(static_cast<UIImageView*>(v.get()));
    return views;
}

std::string imagePath(UIImageView* view) {
    if (!view->image()) return "<none>";
    return view->image()->sourcePath().value_or("<no path>");
}

// Goes through the runtime's message dispatch, where the hook sits, so both the hook and
// SpringBoard's own method can run.
void appear(SBRootFolderController* controller) {
    objc_msgSend<void>(controller, SELECTOR("viewWillAppear:"), false);
}

using PageCountRecording = TweakFixture;

TEST_F(PageCountRecording, RecordsEveryCountAndReturnsItUnchanged) {
    struct Case {
        int64_t count;
        std::vector<std::string> names;
    };
    // A count of -1 is stored and returned as it is, but its name list is empty, just as for 0.
    const Case cases[] = {{-1, {}}, {0, {}}, {1, pageNames(1)}, {4, pageNames(4)}};
    Ref<SBRootFolderView> view = SBRootFolderView::alloc()->init();
    for (const Case& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count));
        SBRootFolderView::pageCount = c.count;
        EXPECT_EQ(objc_msgSend<int64_t>(view, SELECTOR("_pageCountForPageControl")), c.count);
        EXPECT_EQ(prefs()->intForKey_ID(kTotalPagesKey, kPrefsDomain), c.count);
        EXPECT_EQ(storedNames(), c.names);
    }
}

// The count stays at 2 between the queries, so a hook that skipped writing an unchanged count
// would leave both keys cleared and fail here.
TEST_F(PageCountRecording, WritesBothKeysOnEveryQuery) {
    Ref<SBRootFolderView> view = SBRootFolderView::alloc()->init();
    SBRootFolderView::pageCount = 2;
    objc_msgSend<int64_t>(view, SELECTOR("_pageCountForPageControl"));
    prefs()->setObject_forKey_ID(std::nullopt, kImageArrayKey, kPrefsDomain);
    prefs()->setObject_forKey_ID(std::nullopt, kTotalPagesKey, kPrefsDomain);
    objc_msgSend<int64_t>(view, SELECTOR("_pageCountForPageControl"));
    EXPECT_EQ(prefs()->intForKey_ID(kTotalPagesKey, kPrefsDomain), 2);
    EXPECT_EQ(storedNames(), pageNames(2));
}

class WallpaperLayering : public TweakFixture {
protected:
    void SetUp() override {
        // The override replaces the base version, so it has to be called explicitly; it creates
        // the wallpaper directory that writeJpeg writes into.
        TweakFixture::SetUp();
        controller = SBRootFolderController::make();
        // The home screen's own page content, which the wallpapers must lie behind.
        icons = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 390, 844));
        controller->_contentView->_scrollView->addSubview(icons);
    }
    // Stores the count directly, without a page-count query, so a test decides exactly what the
    // next appearance reads.
    void setPages(int64_t n) { prefs()->setInt_forKey_ID(n, kTotalPagesKey, kPrefsDomain); }
    std::string page(int i) const {
        return std::string(lumiora::kWallpaperDirectory) + "/Wallpaper" + std::to_string(i) +
               ".png";
    }

    Ref<SBRootFolderController> controller;
    Ref<UIView> icons;
};

TEST_F(WallpaperLayering, LaysOneScreenSizedViewPerPageBehindThePages) {
    // The frames expected below are built from 390 by 844, so a different screen profile stops the
    // test here.
    ASSERT_EQ(CGRectGetWidth(UIScreen::mainScreen()->bounds()), 390);
    ASSERT_EQ(CGRectGetHeight(UIScreen::mainScreen()->bounds()), 844);
    // The widths 40, 41 and 42 differ so that the pixel size checked later shows which file each
    // view decoded.
    for (int i = 0; i < 3; ++i)
        writeJpeg(page(i), 40 + i, 30, 200, 40 * i, 90);
    setPages(3);
    // A leftover list has to be replaced by the appearance, not extended.
    prefs()->setObject_forKey_ID(PropertyList::array().append("stale"), kImageArrayKey,
                                 kPrefsDomain);

    appear(controller);

    EXPECT_EQ(controller->ownAppearances, 1) << "SpringBoard's own viewWillAppear: runs first";
    EXPECT_EQ(storedNames(), pageNames(3));
    const auto& subviews = controller->_contentView->_scrollView->subviews();
    ASSERT_EQ(subviews.size(), 4u);
    EXPECT_EQ(subviews.back().get(), icons.get()) << "every wallpaper lies behind the pages";
    // Each went in at index 0, so the last laid (page 2) is at the bottom.
    const std::vector<UIImageView*> views = wallpaperViews(controller);
    ASSERT_EQ(views.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        // The views come bottom first, so page 0 is views[2] and page 2 is views[0].
        UIImageView* view = views[2 - i];
        EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRectMake(390.0 * i, 0, 390, 844)));
        EXPECT_EQ(imagePath(view), page(i));
        ASSERT_TRUE(view->image());
        EXPECT_EQ(view->image()->pixelSize().width, 40 + i) << "JPEG data under .png is shown";
        EXPECT_EQ(view->contentMode(), UIViewContentModeScaleAspectFill);
        EXPECT_TRUE(view->clipsToBounds());
        EXPECT_TRUE(view->userInteractionEnabled());
    }
}

struct FallbackCase {
    const char* name;
    bool fallbackPresent;
};
void PrintTo(const FallbackCase& c, std::ostream* out) {
    *out << c.name;
}

class WallpaperFallback : public WallpaperLayering,
                          public ::testing::WithParamInterface<FallbackCase> {};

// Page 1 is the one under test: its file exists but holds text, so its view has to show the
// fallback, or no image when the fallback is absent too. Pages 0 and 2 have valid files and must
// keep their own pictures in both cases.
TEST_P(WallpaperFallback, PagesWithoutAFileShowTheFallback) {
    const FallbackCase& c = GetParam();
    writeJpeg(page(0), 10, 10, 255, 0, 0);
    writeJpeg(page(2), 10, 10, 0, 0, 255);
    if (c.fallbackPresent) writeJpeg(lumiora::fallbackWallpaperPath(), 12, 12, 0, 255, 0);
    // A file that is there but is no image counts as missing.
    std::ofstream(hostPath(page(1))) << "not an image";
    setPages(3);
    appear(controller);
    const std::vector<UIImageView*> views = wallpaperViews(controller);
    ASSERT_EQ(views.size(), 3u) << "the view is laid all the same";
    EXPECT_EQ(imagePath(views[2]), page(0));
    EXPECT_EQ(imagePath(views[1]),
              c.fallbackPresent ? lumiora::fallbackWallpaperPath() : std::string("<none>"));
    EXPECT_EQ(imagePath(views[0]), page(2));
}

INSTANTIATE_TEST_SUITE_P(WallpaperLayering, WallpaperFallback,
                         ::testing::Values(FallbackCase{"FallbackPresent", true},
                                           FallbackCase{"FallbackMissingToo", false}),
                         [](const ::testing::TestParamInfo<FallbackCase>& info) {
                             // The name becomes part of the test's name, so it has to be unique
                             // and made of characters GoogleTest accepts, without spaces.
                             return std::string(info.param.name);
                         });

// A negative count is treated like zero. The list has to be stored as an empty array: if the key
// were absent, storedNames would return "<absent>" and the comparison would fail.
TEST_F(WallpaperLayering, NoPagesRecordedLaysNothingAndWritesAnEmptyList) {
    for (int64_t n : {int64_t{0}, int64_t{-5}}) {
        SCOPED_TRACE(n);
        setPages(n);
        appear(controller);
        EXPECT_TRUE(wallpaperViews(controller).empty());
        EXPECT_EQ(storedNames(), std::vector<std::string>{});
    }
}

TEST_F(WallpaperLayering, MissingContentOrScrollViewInsertsNothing) {
    writeJpeg(page(0), 10, 10, 255, 0, 0);
    setPages(2);
    // These references keep both views alive once they are detached below, so the scroll view can
    // still be inspected.
    Ref<SBRootFolderView> content = controller->_contentView;
    Ref<UIScrollView> scroll = content->_scrollView;

    content->_scrollView = nullptr;
    appear(controller);
    // The one remaining subview is the icons view from SetUp.
    EXPECT_EQ(scroll->subviews().size(), 1u);

    controller->_contentView = nullptr;
    appear(controller);
    EXPECT_EQ(scroll->subviews().size(), 1u);
    // Both appearances still reached SpringBoard's own method, and the names were still stored
    // although there was nowhere to lay a view.
    EXPECT_EQ(controller->ownAppearances, 2);
    EXPECT_EQ(storedNames(), pageNames(2));
}

TEST_F(WallpaperLayering, RepeatedAppearancesKeepOneViewPerPage) {
    writeJpeg(page(0), 10, 10, 255, 0, 0);
    setPages(3);
    // Five appearances with three pages must leave 3 views, not 15.
    for (int i = 0; i < 5; ++i)
        appear(controller);
    EXPECT_EQ(wallpaperViews(controller).size(), 3u);
    EXPECT_EQ(controller->_contentView->_scrollView->subviews().back().get(), icons.get());

    // A lower count also has to remove the view of the lost page. The two left are page 1 at x
    // 390, at the bottom, and page 0 at x 0.
    setPages(2); // the home screen lost a page since
    appear(controller);
    const std::vector<UIImageView*> views = wallpaperViews(controller);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_TRUE(CGRectEqualToRect(views[0]->frame(), CGRectMake(390, 0, 390, 844)));
    EXPECT_TRUE(CGRectEqualToRect(views[1]->frame(), CGRectMake(0, 0, 390, 844)));
}

// A page made or removed while the home screen is shown reaches the tweak only as a page count:
// the wallpapers follow it at once, not at the next appearance.
TEST_F(WallpaperLayering, APageCountThatChangesLaysTheWallpapersAgain) {
    writeJpeg(page(1), 10, 10, 0, 255, 0);
    SBRootFolderView* root = controller->_contentView.get();
    auto query = [&](int64_t count) {
        SBRootFolderView::pageCount = count;
        objc_msgSend<int64_t>(root, SELECTOR("_pageCountForPageControl"));
    };

    query(3);
    EXPECT_TRUE(wallpaperViews(controller).empty()) << "nothing before the first appearance";
    appear(controller);
    ASSERT_EQ(wallpaperViews(controller).size(), 3u);
    UIImageView* before = wallpaperViews(controller).front();
    query(3);
    EXPECT_EQ(wallpaperViews(controller).front(), before) << "the same count lays nothing anew";

    struct Step {
        const char* name;
        int64_t count;
    };
    for (const Step& step : {Step{"a page made", 4}, Step{"two pages removed", 2},
                             Step{"back to one", 1}, Step{"grown again", 5}}) {
        SCOPED_TRACE(step.name);
        query(step.count);
        const std::vector<UIImageView*> views = wallpaperViews(controller);
        ASSERT_EQ(views.size(), static_cast<size_t>(step.count));
        for (size_t i = 0; i < views.size(); ++i) {
            // Bottom first: the last page's view lies lowest.
            const double x = 390.0 * static_cast<double>(views.size() - 1 - i);
            EXPECT_EQ(views[i]->frame(), CGRectMake(x, 0, 390, 844));
            EXPECT_EQ(imagePath(views[i]), views.size() - 1 - i == 1 ? page(1) : "<none>");
        }
        EXPECT_EQ(controller->_contentView->_scrollView->subviews().back().get(), icons.get());
        EXPECT_EQ(storedNames(), pageNames(static_cast<int>(step.count)));
    }
    EXPECT_EQ(controller->ownAppearances, 1) << "SpringBoard's appearance is not run again";
    SBRootFolderView::pageCount = 3;
}

TEST_F(WallpaperLayering, EachPageShowsThePhotoOfTheAppearanceInForce) {
    const std::string pageLight = page(0);
    const std::string pageDark = lumiora::wallpaperPath(lumiora::darkWallpaperName("Wallpaper0"));
    const std::string fallback = lumiora::fallbackWallpaperPath();
    const std::string fallbackDark = lumiora::wallpaperPath("defaultWallpaperDark");
    EXPECT_EQ(pageDark, std::string(lumiora::kWallpaperDirectory) + "/Wallpaper0Dark.png");
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string light, dark;
    } cases[] = {
        {"all four", {pageLight, pageDark, fallback, fallbackDark}, pageLight, pageDark},
        {"no dark photo of the page", {pageLight, fallback, fallbackDark}, pageLight, pageLight},
        {"only the fallback's", {fallback, fallbackDark}, fallback, fallbackDark},
        {"only the fallback", {fallback}, fallback, fallback},
        {"only a dark photo of the page", {pageDark, fallback}, fallback, pageDark},
        {"nothing", {}, "<none>", "<none>"},
    };
    setPages(1);
    UIScrollView* scroll = controller->_contentView->_scrollView.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(hostPath(lumiora::kWallpaperDirectory));
        std::filesystem::create_directories(hostPath(lumiora::kWallpaperDirectory));
        for (const std::string& file : c.files)
            writeJpeg(file, 8, 8, 10, 20, 30);
        // Laid in either appearance, then switched to the other one.
        for (UIUserInterfaceStyle first : {UIUserInterfaceStyleLight, UIUserInterfaceStyleDark}) {
            const bool dark = first == UIUserInterfaceStyleDark;
            scroll->setOverrideUserInterfaceStyle(first);
            appear(controller);
            const std::vector<UIImageView*> views = wallpaperViews(controller);
            ASSERT_EQ(views.size(), 1u);
            EXPECT_EQ(imagePath(views[0]), dark ? c.dark : c.light);
            scroll->setOverrideUserInterfaceStyle(dark ? UIUserInterfaceStyleLight
                                                       : UIUserInterfaceStyleDark);
            EXPECT_EQ(imagePath(views[0]), dark ? c.light : c.dark) << "off screen: at once";
            EXPECT_TRUE(views[0]->layer()->animationKeys().empty());
        }
    }
    scroll->setOverrideUserInterfaceStyle(UIUserInterfaceStyleUnspecified);
}

TEST_F(WallpaperLayering, OnScreenAChangeOfAppearanceCrossFadesEveryPageAndNothingElse) {
    writeJpeg(page(0), 8, 8, 200, 200, 200);
    writeJpeg(lumiora::wallpaperPath("Wallpaper0Dark"), 8, 8, 20, 20, 20);
    writeJpeg(lumiora::fallbackWallpaperPath(), 8, 8, 0, 0, 255);
    setPages(2);
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame(UIScreen::mainScreen()->bounds());
    window->addSubview(controller->_contentView);
    window->makeKeyAndVisible();
    appear(controller);
    const std::vector<UIImageView*> views = wallpaperViews(controller);
    ASSERT_EQ(views.size(), 2u);
    const std::vector<CGRect> frames = {views[0]->frame(), views[1]->frame()};

    window->setOverrideUserInterfaceStyle(UIUserInterfaceStyleDark);
    EXPECT_EQ(imagePath(views[1]), lumiora::wallpaperPath("Wallpaper0Dark"));
    EXPECT_EQ(imagePath(views[0]), lumiora::fallbackWallpaperPath()) << "no dark one: unchanged";
    CABasicAnimation* fade = views[1]->layer()->animationForKey("transition");
    ASSERT_NE(fade, nullptr) << "the page's photo cross-fades";
    EXPECT_DOUBLE_EQ(fade->duration(), 0.3);
    EXPECT_EQ(views[0]->layer()->animationForKey("transition"), nullptr)
        << "a page whose image stays does not fade";
    EXPECT_EQ(wallpaperViews(controller), views) << "the same views, in the same order";
    EXPECT_EQ((std::vector<CGRect>{views[0]->frame(), views[1]->frame()}), frames);
    EXPECT_EQ(controller->_contentView->_scrollView->subviews().back().get(), icons.get());

    window->setOverrideUserInterfaceStyle(UIUserInterfaceStyleLight);
    EXPECT_EQ(imagePath(views[1]), page(0));
    controller->_contentView->removeFromSuperview();
}

// The view count and the stored list must both stop at kMaxPages, so they stay in step with each
// other.
TEST_F(WallpaperLayering, AbsurdPageCountIsBounded) {
    setPages(std::numeric_limits<int32_t>::max());
    appear(controller);
    EXPECT_EQ(wallpaperViews(controller).size(), static_cast<size_t>(lumiora::kMaxPages));
    EXPECT_EQ(storedNames().size(), static_cast<size_t>(lumiora::kMaxPages));
}

// advancePosition adds a width to a running integer position. The fraction is dropped at every
// step, not carried: 0 + 375.5 gives 375, and 375 + 375.5 = 750.5 gives 750, where a carried
// fraction would reach 751.
TEST(RunningPosition, TruncatesTowardZeroAndSaturates) {
    struct Case {
        const char* name;
        int32_t position;
        double width;
        int32_t expected;
    };
    constexpr int32_t max = std::numeric_limits<int32_t>::max();
    constexpr int32_t min = std::numeric_limits<int32_t>::min();
    // The results stay within int32_t: max - 10 plus 390 would overflow and gives max, and the
    // mirrored case gives min. -0.5 becomes 0 rather than -1, and a width that is not a number
    // gives 0 whatever the position was.
    const Case cases[] = {
        {"whole width", 0, 390, 390},
        {"fraction dropped", 0, 375.5, 375},
        {"fraction dropped again", 375, 375.5, 750},
        {"negative toward zero", 0, -0.5, 0},
        {"at the top", max - 10, 390, max},
        {"at the bottom", min + 10, -390, min},
        {"huge", 0, 1e300, max},
        {"not a number", 5, std::nan(""), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lumiora::advancePosition(c.position, c.width), c.expected);
    }
}

using AddedMethods = TweakFixture;

TEST_F(AddedMethods, PageFlagIsPerControllerAndStartsOff) {
    Ref<SBRootFolderController> a = SBRootFolderController::make();
    Ref<SBRootFolderController> b = SBRootFolderController::make();
    EXPECT_FALSE(objc_msgSend<bool>(a, SELECTOR("customPageAdded")));
    // The list ends on true so that `a` still has its flag set when `b` is checked; a flag shared
    // between controllers would show up there.
    for (bool value : {true, false, true}) {
        objc_msgSend<void>(a, SELECTOR("setCustomPageAdded:"), value);
        EXPECT_EQ(objc_msgSend<bool>(a, SELECTOR("customPageAdded")), value);
    }
    EXPECT_FALSE(objc_msgSend<bool>(b, SELECTOR("customPageAdded")));
}

// No appearance has run and no wallpaper is laid, so the true answer comes from being given an
// image, not from finding it among the controller's views. Null gives false.
TEST_F(AddedMethods, ContainsImage) {
    Ref<SBRootFolderController> controller = SBRootFolderController::make();
    writeJpeg(std::string(lumiora::kWallpaperDirectory) + "/x.png", 4, 4, 1, 2, 3);
    Ref<UIImage> image =
        UIImage::imageWithContentsOfFile(std::string(lumiora::kWallpaperDirectory) + "/x.png");
    ASSERT_TRUE(image);
    EXPECT_TRUE(objc_msgSend<bool>(controller, SELECTOR("containsImage:"), image.get()));
    EXPECT_FALSE(objc_msgSend<bool>(controller, SELECTOR("containsImage:"), nullptr));
}

// Reads the encodings back from the runtime, where the methods were added. A caller that inspects
// a method's signature depends on these strings matching its real arguments.
TEST_F(AddedMethods, EncodingsAsRecorded) {
    Class cls = SBRootFolderController::objcClass();
    struct Case {
        const char* selector;
        const char* types;
    };
    for (const Case& c : {Case{"containsImage:", "B@:@"}, Case{"customPageAdded", "B@:"},
                          Case{"setCustomPageAdded:", "v@:B"}}) {
        SCOPED_TRACE(c.selector);
        Method m = class_getInstanceMethod(cls, sel_registerName(c.selector));
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(method_getTypeEncoding(m), c.types);
    }
}

} // namespace

// A null profile leaves LUM_SCREEN as it is, and the layering tests then expect a screen of 390 by
// 844.
int main(int argc, char** argv) {
    return runTweakTestsAsSpringBoard(argc, argv, nullptr);
}
