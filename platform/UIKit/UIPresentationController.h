// UIPresentationController: puts a presented controller's view on screen and takes it off again,
// for presentViewController:animated:completion: and dismissViewControllerAnimated:completion:.
//
// A page sheet (UIModalPresentationPageSheet, and UIModalPresentationAutomatic, the default)
// covers the window from kSheetGap points below the status bar down to the bottom, in a view with
// rounded top corners (kSheetCornerRadius), under which a black dimming view of alpha
// kDimmingAlpha covers the screen. What it covers is pushed back: scaled by kPushedBackScale with
// its top just under the status bar and its corners rounded. The window's root view, pushed back,
// shows over black and the status bar turns light (UIStatusBarStyleLightContent) until the sheet
// leaves; a sheet over a sheet pushes the one below back in the same way. On a regular-width
// screen (isRegularWidth: a tablet) a page sheet is instead a card of kRegularSheetSize, rounded
// at every corner and centred, and nothing is pushed back but a card below it. The sheet's views
// are at the elevated level (UITraitCollection.h). The presenting controller gets no appearance
// calls.
// UIModalPresentationFullScreen covers the whole window and sends the presenting controller
// viewWillDisappear:/viewDidDisappear: (and the appear pair on dismissal). Everything lives in a
// container view at the front of the window, which takes every touch outside the sheet.
//
// Order of calls on presentation: presenting viewWillDisappear: (full screen only), presented
// viewWillAppear:, the slide up (kTransitionDuration of the clock when animated, nothing
// otherwise), presenting viewDidDisappear: (full screen only), presented viewDidAppear:, the
// completion. Dismissal mirrors it, the pushed-back view coming forward as the sheet goes. A page
// sheet follows a downward pan, the view behind it coming forward with it: let go beyond a third
// of its height, or flicked down faster than kDismissVelocity, it dismisses as if
// dismissViewControllerAnimated had been sent; otherwise it slides back. Main thread only.
#pragma once

#include <CoreGraphics/CGAffineTransform.h>
#include <CoreGraphics/CGGeometry.h>
#include <UIKit/UIStatusBar.h>
#include <objc/NSObject.h>
#include <objc/Ref.h>
#include <objc/Weak.h>

#include <cstdint>
#include <functional>
#include <optional>

class UIPanGestureRecognizer;
class UIView;
class UIViewController;
class UIWindow;

enum UIModalPresentationStyle : int64_t {
    UIModalPresentationFullScreen = 0,
    UIModalPresentationPageSheet = 1,
    UIModalPresentationFormSheet = 2,
    UIModalPresentationOverFullScreen = 5,
    UIModalPresentationNone = -1,
    UIModalPresentationAutomatic = -2,
};

class UIPresentationController : public NSObject {
    OBJC_CLASS(UIPresentationController, NSObject)

    static constexpr double kTransitionDuration = 0.5;
    static constexpr CGFloat kSheetGap = 10;
    static constexpr CGFloat kSheetCornerRadius = 10;
    static constexpr CGFloat kDimmingAlpha = 0.4;
    static constexpr CGFloat kDismissVelocity = 1000;
    static constexpr CGFloat kPushedBackScale = 0.92;
    static constexpr CGSize kRegularSheetSize = {540, 620};
    // The narrowest window, on a screen whose shorter side is at least as wide, that has the
    // regular width of a tablet.
    static constexpr CGFloat kRegularWidth = 700;

    // True for a window `width` points wide on the main screen when that is a regular width.
    static bool isRegularWidth(CGFloat width);

    UIPresentationController();
    ~UIPresentationController() override;

    UIPresentationController*
    initWithPresentedViewController_presentingViewController(UIViewController* presented,
                                                             UIViewController* presenting);

    UIViewController* presentedViewController() const;
    UIViewController* presentingViewController() const;
    // Automatic resolved: page sheet or full screen.
    UIModalPresentationStyle presentationStyle() const { return _style; }
    // Made when the presentation starts; nil before.
    UIView* containerView() const { return _container.get(); }
    // The view that moves: the sheet around the presented controller's view.
    UIView* presentedView() const { return _sheet.get(); }
    UIView* dimmingView() const { return _dimming.get(); }
    // The view this presentation pushes back (the window's root view, or the sheet below), or
    // nil: none for a full-screen presentation or the first card on a tablet.
    UIView* pushedBackView() const { return _pushedBack.get(); }
    // Whether the sheet is a centred card (a page sheet on a regular-width window).
    bool isCentredCard() const { return _centred; }
    // Where the sheet rests, in the container's coordinates.
    CGRect frameOfPresentedViewInContainerView() const;

    bool isPresenting() const { return _phase == Phase::Presenting; }
    bool isDismissing() const { return _phase == Phase::Dismissing; }
    bool isTransitioning() const { return isPresenting() || isDismissing(); }
    // True while any presentation or dismissal of the process is under way.
    static bool isAnyTransitionRunning();

    // Registered as "handlePan:": the sheet's swipe-down.
    void handlePan(UIPanGestureRecognizer* pan);

private:
    friend class UIViewController;

    enum class Phase { Idle, Presenting, Presented, Dismissing, Done };

    // Puts the views in `window` and runs the transition.
    void present(UIWindow* window, bool animated, std::function<void()> completion);
    // From where the sheet is now.
    void dismiss(bool animated, std::function<void()> completion);
    void finishDismissal(std::function<void()> completion);
    void setPhase(Phase phase);
    CGRect offscreenFrame() const;
    // Finds what the sheet covers and readies it to be pushed back; nothing for full screen.
    void preparePushBack(UIWindow* window);
    // 0: the pushed-back view as it was; 1: fully back. Animates inside an animation block.
    void setPushBack(CGFloat amount);
    // Puts the pushed-back view and the window as they were.
    void restorePushBack();

    struct SavedLook {
        CGFloat cornerRadius = 0;
        bool clips = false;
    };

    Weak<UIViewController> _presented;
    Weak<UIViewController> _presenting;
    UIModalPresentationStyle _style = UIModalPresentationPageSheet;
    Phase _phase = Phase::Idle;
    Ref<UIView> _container;
    Ref<UIView> _dimming;
    Ref<UIView> _sheet;
    Ref<UIPanGestureRecognizer> _pan;
    bool _centred = false;
    Weak<UIView> _pushedBack;
    CGAffineTransform _pushedBackTransform = CGAffineTransformIdentity;
    SavedLook _pushedBackLook;
    // Only while the root view is pushed back: the black behind it and the status bar's style
    // before.
    Ref<UIView> _backdrop;
    Weak<UIWindow> _window;
    std::optional<UIStatusBarStyle> _savedStatusBarStyle;
};
