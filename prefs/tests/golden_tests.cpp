// The pane's screens drawn by the renderer in light and dark, compared with pictures checked by
// eye once (prefs/tests/golden). RENDER_UPDATE_GOLDEN=1 writes them anew.
#include "LUMHomeViewController.h"
#include "LUMToggleView.h"
#include "LUMWallpaperViewController.h"
#include "PrefsFixture.h"

#include <testing/GoldenImage.h>

#include <shared/LumioraContract.h>

#include <Foundation/NSIndexPath.h>
#include <UIKit/UITableViewCell.h>
#include <ZentrovaKit/ZVPrefsManager.h>
#include <objc/message.h>
#include <render/Renderer.h>

#include <filesystem>

namespace {

constexpr double kScale = 1;

// The name becomes the suffix of each golden picture, so "list_" with the second entry is compared
// with "list_dark".
const struct Appearance {
    const char* name;
    UIUserInterfaceStyle style;
} kAppearances[] = {{"light", UIUserInterfaceStyleLight}, {"dark", UIUserInterfaceStyleDark}};

class PaneGolden : public PrefsFixture {
protected:
    // The pictures keep the same device path in the stage and in the root. The parent directories
    // come first because copy_file does not create them, and it throws if the target is already
    // there, so the root has to be fresh.
    void SetUp() override {
        PrefsFixture::SetUp();
        const std::string bundle = "/var/NUV/Zentrova/Preferences/LumioraPrefs.bundle";
        for (const char* name : {"hero.png", "icon.png"}) {
            const std::string image = bundle + "/Assets/Images/" + name;
            std::filesystem::create_directories(hostPath(image).parent_path());
            std::filesystem::copy_file(std::string(LUM_DEVICE_STAGE) + image, hostPath(image));
        }
    }
    // Pending layout is done first, so that the picture shows the final frames. A failed render
    // returns from this helper only, and the test goes on to its next screen.
    void expectScreen(const std::string& name) {
        window->layoutIfNeeded();
        std::string error;
        auto pixels = render::Renderer::renderView(window, kScale, &error);
        ASSERT_TRUE(pixels) << error;
        testsupport::expectMatchesGolden(*pixels, RENDER_GOLDEN_DIR, name);
    }
    // The style is set on the window before the controller exists, so its views are built and laid
    // out in that appearance. The second on the clock lets opening animations end before a picture
    // is taken.
    LUMHomeViewController* openHome(UIUserInterfaceStyle style) {
        window->setOverrideUserInterfaceStyle(style);
        home = LUMHomeViewController::alloc()->init();
        show(home);
        advance(1);
        return home.get();
    }
    // Needs openHome() first. The cast is unchecked and relies on the toggle being the container's
    // first subview.
    LUMToggleView* toggle() {
        return static_cast<LUMToggleView*>(home->toggleContainerView()->subviews()[0].get());
    }
    // Three pages, two of them and the fallback with a wallpaper of their own.
    void storeWallpapers() {
        // The list has pages 0 to 2, but only 0 and 2 get a file, which leaves page 1 as the row
        // without a photo of its own. Wallpaper2 is landscape (160 by 90) where the others are
        // portrait, so previews of both shapes are drawn. The two library photos give the picker
        // something to show.
        PropertyList pages = PropertyList::array();
        for (int i = 0; i < 3; ++i)
            pages.append(lumiora::pageName(i));
        ZVPrefsManager::sharedInstance()->setObject_forKey_ID(pages, lumiora::kImageArrayKey,
                                                              lumiora::kPrefsDomain);
        writeJpeg(lumiora::fallbackWallpaperPath(), 90, 160, 40, 90, 200);
        writeJpeg(lumiora::wallpaperPath("Wallpaper0"), 90, 160, 230, 120, 40);
        writeJpeg(lumiora::wallpaperPath("Wallpaper2"), 160, 90, 60, 190, 110);
        writeJpeg("/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG", 120, 90, 200, 40, 120);
        writeJpeg("/var/mobile/Media/DCIM/100APPLE/IMG_0002.JPG", 90, 120, 240, 200, 30);
    }
    void openList() {
        objc_msgSend<void>(home.get(), sel_registerName("pushPrefsVC"));
        advance(1);
    }

    Ref<LUMHomeViewController> home;
};

TEST_F(PaneGolden, HomeScreenWithTheToggleOffAndOn) {
    for (const Appearance& a : kAppearances) {
        SCOPED_TRACE(a.name);
        // The light round ends with the toggle switched on, so the key is reset or the dark round
        // would not start from "off".
        ZVPrefsManager::sharedInstance()->setBool_forKey_ID(false, lumiora::kToggleKey,
                                                            lumiora::kPrefsDomain);
        openHome(a.style);
        expectScreen(std::string("home_off_") + a.name);
        tap(toggle()->disabledView());
        // tap() leaves the clock where it is, so this is exactly 0.2 s into the animation on each
        // run, and the next full second carries it to its end.
        advance(0.2);
        expectScreen(std::string("toggle_halfway_") + a.name);
        advance(1);
        expectScreen(std::string("home_on_") + a.name);
    }
}

TEST_F(PaneGolden, WallpaperListWithPreviewsAndThePickerOverIt) {
    storeWallpapers();
    for (const Appearance& a : kAppearances) {
        SCOPED_TRACE(a.name);
        openHome(a.style);
        openList();
        expectScreen(std::string("list_") + a.name);
        auto* list = static_cast<LUMWallpaperViewController*>(home->presentedViewController());
        ASSERT_TRUE(list);
        // UITableView returns a cell only for a row that is on screen, so this row has to be
        // visible without scrolling.
        tap(list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(1, 1)));
        advance(1);
        expectScreen(std::string("picker_") + a.name);
        // Dismissing from the home controller takes down the list together with the picker
        // presented over it.
        home->dismissViewControllerAnimated_completion(false, nullptr);
        advance(1);
    }
}

TEST_F(PaneGolden, TutorialPage) {
    for (const Appearance& a : kAppearances) {
        SCOPED_TRACE(a.name);
        openHome(a.style);
        objc_msgSend<void>(home.get(), sel_registerName("presentTutorialVC"));
        advance(1);
        expectScreen(std::string("tutorial_") + a.name);
        home->dismissViewControllerAnimated_completion(false, nullptr);
        advance(1);
    }
}

} // namespace
