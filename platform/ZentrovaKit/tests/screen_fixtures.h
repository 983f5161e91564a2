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

// A screen with a header bar: registers the header's two actions and counts them; dismissVC
// also dismisses the screen when it is presented.
class SampleListViewController : public UIViewController {
    OBJC_CLASS(SampleListViewController, UIViewController)

public:
    void dismissVC() {
        ++dismissCalls;
        dismissViewControllerAnimated_completion(true, nullptr);
    }
    void applyChanges() { ++applyCalls; }
    int dismissCalls = 0;
    int applyCalls = 0;
};

namespace zvtest {

// Tutorial texts: a short line, and a long paragraph with typographic apostrophes (U+2019).
inline const std::string kShortPage =
    "Please take a few minutes of your time to read through to get started.";
inline const std::string kLongPage =
    "Turn the sample on, open its config section and the list will appear. There\u2019s one "
    "section for the defaults, used whenever nothing more particular is set, and there\u2019s "
    "one for each item, which takes over from the defaults for that item alone. Every change is "
    "kept as soon as it is made, so nothing needs saving, and the list shows what is stored "
    "each time it opens. Restart the host after a change so that it reads the new values and "
    "shows them everywhere they are used.";

// A window of the main screen showing `controller`, laid out.
Ref<UIWindow> showInWindow(UIViewController* controller);

// The first label in the tree under `root` showing exactly `text`, or nil.
UILabel* findLabel(UIView* root, const std::string& text);

// Taps the centre of `view` through the window's hit-testing; the view that got the touches.
UIView* tapCentre(UIWindow* window, UIView* view);

// A sample record: a cover and an icon made in code, the name "Sample", the version "v0.1".
Ref<ZVPrefsConfig> sampleConfig(bool withImages = true);

} // namespace zvtest
