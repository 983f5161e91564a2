// LUMHomeViewController: the settings bundle's principal class, the root screen the Settings app
// creates when the user opens the pane. It gives the framework's home screen its configuration
// (cover, icon, name, version, options), puts the power toggle into the container the base class
// provides, and answers the base class's two entry points: the tutorial and the wallpaper list,
// each a new screen presented modally. Main thread only.
#pragma once

#include <ZentrovaKit/ZVPrefsConfig.h>
#include <ZentrovaKit/ZVPrefsHomeViewController.h>
#include <objc/Ref.h>

class LUMHomeViewController : public ZVPrefsHomeViewController {
    OBJC_CLASS(LUMHomeViewController, ZVPrefsHomeViewController)

    // Builds the configuration, hands it to the base class, then adds the toggle.
    void viewDidLoad() override;
    // Plays a haptic and presents the two-page tutorial.
    void presentTutorialVC();
    // Presents a new wallpaper list modally (nothing is pushed, whatever the name says).
    void pushPrefsVC();

    ZVPrefsConfig* config() const { return _config.get(); }
    void setConfig(ZVPrefsConfig* config) { _config = config; }

private:
    Ref<ZVPrefsConfig> _config;
};
