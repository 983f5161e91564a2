// Fixtures for the screens' tests: sample subclasses that count the entry points the framework
// sends them, a window to show a controller in, and taps through hit-testing and touch delivery.
#pragma once

#include <UIKit/UILabel.h>
#include <UIKit/UIViewController.h>
#include <UIKit/UIWindow.h>
#include <ZentrovaKit/ZVPrefsHomeViewController.h>

#include <optional>
#include <string>

// A home screen that registers both entry points and counts them.
class SampleHomeViewController : public ZVPrefsHomeViewController {
    OBJC_CLASS(SampleHomeViewController, ZVPrefsHomeViewController)

public:
    void presentTutorialVC() { ++tutorialCalls; }
    void pushPrefsVC() { ++prefsCalls; }
    int tutorialCalls = 0;
    int prefsCalls = 0;
};

// A home screen that registers neither.
class SilentSampleHomeViewController : public ZVPrefsHomeViewController {
    OBJC_CLASS(SilentSampleHomeViewController, ZVPrefsHomeViewController)
};

namespace zvtest {

// A window of the main screen showing `controller`, laid out.
Ref<UIWindow> showInWindow(UIViewController* controller);

// The first label in the tree under `root` showing exactly `text`, or nil.
UILabel* findLabel(UIView* root, const std::string& text);

// Taps the centre of `view` through the window's hit-testing; the view that got the touches.
UIView* tapCentre(UIWindow* window, UIView* view);

// A sample record: a cover and an icon made in code, the name "Sample", the version "v0.1".
Ref<ZVPrefsConfig> sampleConfig(bool withImages = true);

} // namespace zvtest
