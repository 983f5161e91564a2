#include "LUMHomeViewController.h"

#include "LUMToggleView.h"
#include "LUMWallpaperViewController.h"

#include <Foundation/NSString.h>
#include <UIKit/UIImage.h>
#include <ZentrovaKit/ZVLayout.h>
#include <ZentrovaKit/ZVTutorialData.h>
#include <ZentrovaKit/ZVTutorialViewController.h>
#include <ZentrovaKit/ZVUtilities.h>
#include <objc/message.h>

#include <vector>

OBJC_IMPLEMENT_WITH_METHODS(LUMHomeViewController)

void LUMHomeViewController::objcMethods(Class cls) {
    objc::addMethod<&LUMHomeViewController::viewDidLoad>(cls, "viewDidLoad");
    objc::addMethod<&LUMHomeViewController::presentTutorialVC>(cls, "presentTutorialVC");
    objc::addMethod<&LUMHomeViewController::pushPrefsVC>(cls, "pushPrefsVC");
}

namespace {

// Absolute paths, so the images load only when the bundle is installed at this place. The file
// names match those that paint_prefs_assets writes.
const char* const kHeroPath =
    "/var/NUV/Zentrova/Preferences/LumioraPrefs.bundle/Assets/Images/hero.png";
const char* const kIconPath =
    "/var/NUV/Zentrova/Preferences/LumioraPrefs.bundle/Assets/Images/icon.png";

const char* const kTutorialIntro =
    "Please take a few minutes of your time to read through to get started.";
// Both apostrophes are U+2019.
const char* const kTutorialHowTo =
    "Enable the tweak, click config Lumiora section then the wallpaper list will appear. "
    "There\u2019s two sections, one for your fallback wallpaper, when you create new page on "
    "your SpringBoard and if there\u2019s no wallpaper set for that page then it will invoke the "
    "fallback wallpaper. The other one is the wallpaper for each pages on your SpringBoard, you "
    "can set the wallpaper for individual pages and if you create a new page on SpringBoard then "
    "the list will be updated to show another page. Make sure you respring your device after "
    "setting the wallpaper to enact the changes so it will take effect after respring.";

} // namespace

void LUMHomeViewController::viewDidLoad() {
    ZVPrefsHomeViewController::viewDidLoad();
    // config() is null until this line, so it has to come before the setters. The member Ref keeps
    // the object alive once the temporary is gone.
    setConfig(ZVPrefsConfig::alloc()->init());
    config()->setHeroCover(UIImage::imageWithContentsOfFile(kHeroPath));
    config()->setHeroIcon(UIImage::imageWithContentsOfFile(kIconPath));
    config()->setTweakName(std::string("Lumiora"));
    config()->setTweakVersion(std::string("v1.2"));
    config()->setIsCategoriesAvailable(false);
    config()->setSinglePrefsClassName(std::string(""));
    config()->setIsTutorialVideoAvailable(false);
    // Called after the last setter, so the base class receives a completely filled config.
    updateWithPrefsConfig(config());

    // A zero frame is enough because the fill constraints give the toggle its size. It joins the
    // container first, since constraints need both views in one tree.
    Ref<LUMToggleView> toggle = LUMToggleView::alloc()->initWithFrame(CGRectZero);
    toggleContainerView()->addSubview(toggle);
    ZVLayout(toggle).fill();
}

void LUMHomeViewController::presentTutorialVC() {
    ZVUtilities::sharedInstance()->haptic(0);
    std::vector<Ref<ZVTutorialData>> pages;
    pages.push_back(ZVTutorialData::alloc()->initWithDescription_icon(kTutorialIntro, "timer"));
    pages.push_back(
        ZVTutorialData::alloc()->initWithDescription_icon(kTutorialHowTo, "1.square.fill"));
    const std::string name = config()->tweakName().value_or("");
    const std::string subtitle = NSString::stringWithFormat("A walk through tutorial how to use %@",
                                                            config()->tweakName().value_or(""));
    Ref<ZVTutorialViewController> tutorial =
        ZVTutorialViewController::alloc()->initWithTweakName_subtitle_tutorialArray(name, subtitle,
                                                                                    pages);
    presentViewController_animated_completion(tutorial, true, nullptr);
}

void LUMHomeViewController::pushPrefsVC() {
    // The local Ref ends with this method; from then on UIKit keeps the list alive for as long as
    // it is presented.
    Ref<LUMWallpaperViewController> list = LUMWallpaperViewController::alloc()->init();
    presentViewController_animated_completion(list, true, nullptr);
}
