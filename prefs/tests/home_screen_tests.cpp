/*
 * Builds the pane's home controller by class name, shows it in a test window and drives it by
 * sending the selectors its entries trigger. Tests then read its configuration, its toggle
 * container and whatever it presents. The clock is manual, so each presentation or dismissal is
 * followed by an advance that lets its animation finish. Artwork is copied in only where a test
 * checks the pictures, and the other tests run without it.
 */
#include "LUMHomeViewController.h"
#include "LUMToggleView.h"
#include "LUMWallpaperViewController.h"
#include "PrefsFixture.h"

#include <UIKit/UIFeedbackGenerator.h>
#include <ZentrovaKit/ZVTutorialViewController.h>
#include <objc/message.h>
#include <objc/runtime.h>

#include <filesystem>

namespace {

const char* const kBundle = "/var/NUV/Zentrova/Preferences/LumioraPrefs.bundle";

class HomeScreen : public PrefsFixture {
protected:
    void SetUp() override {
        PrefsFixture::SetUp();
        // The record is shared by the whole process, and the tutorial test compares its size with
        // the round number, so feedback left by an earlier test would upset that count.
        UIFeedbackGenerator::clearRecordedFeedback();
    }
    // The bundle's two pictures, copied from the staged device image into this root.
    void installArtwork() {
        for (const char* name : {"hero.png", "icon.png"}) {
            const std::string image = std::string(kBundle) + "/Assets/Images/" + name;
            std::filesystem::create_directories(hostPath(image).parent_path());
            std::filesystem::copy_file(std::string(LUM_DEVICE_STAGE) + image, hostPath(image));
        }
    }
    // Created by name, as the Settings app creates the bundle's principal class, and shown.
    LUMHomeViewController* open() {
        // These checks are EXPECT because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns a pointer.
        Class cls = objc_getClass("LUMHomeViewController");
        EXPECT_TRUE(cls);
        id made = class_createInstance(cls, 0);
        EXPECT_TRUE(made);
        // init hands back a reference the caller already owns, so it is adopted here and not
        // retained a second time.
        home = Ref<LUMHomeViewController>::adopt(
            static_cast<LUMHomeViewController*>(objc_msgSend<id>(made, sel_registerName("init"))));
        show(home);
        return home.get();
    }
    // What the base class does on a tap of an entry.
    void send(const char* selector) { objc_msgSend<void>(home.get(), sel_registerName(selector)); }

    Ref<LUMHomeViewController> home;
};

TEST_F(HomeScreen, HandsTheBaseClassItsConfiguration) {
    installArtwork();
    open();
    ZVPrefsConfig* config = home->config();
    ASSERT_TRUE(config);
    EXPECT_EQ(home->prefsConfig(), config) << "given to updateWithPrefsConfig:";
    ASSERT_TRUE(config->heroCover());
    // The source path is the device path, without the host directory of this test's root.
    EXPECT_EQ(config->heroCover()->sourcePath(), std::string(kBundle) + "/Assets/Images/hero.png");
    ASSERT_TRUE(config->heroIcon());
    EXPECT_EQ(config->heroIcon()->sourcePath(), std::string(kBundle) + "/Assets/Images/icon.png");
    EXPECT_EQ(config->tweakName(), "Lumiora");
    EXPECT_EQ(config->tweakVersion(), "v1.2");
    EXPECT_FALSE(config->isCategoriesAvailable());
    EXPECT_EQ(config->singlePrefsClassName(), "") << "empty, not nil";
    EXPECT_FALSE(config->isTutorialVideoAvailable());
}

TEST_F(HomeScreen, PutsTheToggleInItsContainerFillingIt) {
    open();
    UIView* container = home->toggleContainerView();
    ASSERT_TRUE(container);
    ASSERT_EQ(container->subviews().size(), 1u);
    UIView* toggle = container->subviews()[0].get();
    EXPECT_TRUE(toggle->isKindOfClass(LUMToggleView::objcClass()));
    // The frame is in the container's coordinates, so equality with its bounds checks the origin
    // as well as the size.
    EXPECT_EQ(toggle->frame(), container->bounds());
    EXPECT_EQ(static_cast<LUMToggleView*>(toggle)->statusLabel()->text(), "Disabled");
}

TEST_F(HomeScreen, LoadsWithoutItsPictures) {
    open(); // no artwork in this root
    // A missing picture leaves its config entry nil, and the toggle must still be put in place.
    EXPECT_FALSE(home->config()->heroCover());
    EXPECT_FALSE(home->config()->heroIcon());
    ASSERT_TRUE(home->toggleContainerView());
    EXPECT_EQ(home->toggleContainerView()->subviews().size(), 1u);
}

TEST_F(HomeScreen, EachTutorialPlaysOneHapticAndShowsTheTwoPagesInOrder) {
    open();
    // Rounds count from 1 so that the number is also the expected haptic total: one record after
    // the first round, two after the second.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        send("presentTutorialVC");
        // Read before the clock moves, so the haptic has to come with the tap itself and not when
        // the presentation ends.
        EXPECT_EQ(UIFeedbackGenerator::recordedFeedback().size(), size_t(round));
        EXPECT_EQ(UIFeedbackGenerator::recordedFeedback().back().style, "light");
        advance(1);
        UIViewController* shown = home->presentedViewController();
        ASSERT_TRUE(shown && shown->isKindOfClass(ZVTutorialViewController::objcClass()));
        auto* tutorial = static_cast<ZVTutorialViewController*>(shown);
        EXPECT_EQ(tutorial->titleLabel()->text(), "Lumiora");
        EXPECT_EQ(tutorial->subtitleLabel()->text(), "A walk through tutorial how to use Lumiora");
        const auto& pages = tutorial->tutorialArray();
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[0]->tutorialDescription(),
                  "Please take a few minutes of your time to read through to get started.");
        EXPECT_EQ(pages[0]->icon(), "timer");
        EXPECT_EQ(pages[1]->icon(), "1.square.fill");
        const std::string& text = pages[1]->tutorialDescription();
        // rfind with position 0 can match only at the very start, which makes this a prefix test.
        EXPECT_EQ(text.rfind("Enable the tweak, click config Lumiora section", 0), 0u);
        EXPECT_NE(text.find("There\u2019s two sections"), std::string::npos);
        EXPECT_NE(text.find("if there\u2019s no wallpaper"), std::string::npos);
        EXPECT_EQ(text.find('\''), std::string::npos) << "typographic apostrophes only";
        // size() counts bytes, and U+2019 takes three in UTF-8, so each apostrophe adds two to the
        // number of characters. Any change of wording that alters the length has to change this
        // number too.
        EXPECT_EQ(text.size(), 610u) << "the whole paragraph, with 3-byte apostrophes";
        // The expected ending is 38 bytes long, so the substring is compared with it whole.
        EXPECT_EQ(text.substr(text.size() - 38), "so it will take effect after respring.");
        home->dismissViewControllerAnimated_completion(false, nullptr);
        advance(1);
    }
}

TEST_F(HomeScreen, EachConfigTapPresentsAFreshListModally) {
    open();
    // Held, so that the second list cannot be a new object at the first one's freed address.
    Ref<UIViewController> first;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        send("pushPrefsVC");
        EXPECT_TRUE(home->presentedViewController()) << "presented at once, animated";
        advance(1);
        UIViewController* shown = home->presentedViewController();
        ASSERT_TRUE(shown && shown->isKindOfClass(LUMWallpaperViewController::objcClass()));
        // A controller pushed onto a navigation stack has the navigation controller as its parent,
        // while a presented one has none.
        EXPECT_FALSE(shown->parentViewController()) << "not pushed onto a navigation stack";
        if (round == 0)
            first = shown;
        else
            EXPECT_NE(shown, first.get());
        // The list has to be gone before the next round, since UIKit does not present a second
        // controller from one that is already presenting.
        shown->dismissViewControllerAnimated_completion(false, nullptr);
        advance(1);
    }
}

} // namespace
