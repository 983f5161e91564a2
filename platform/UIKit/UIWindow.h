// UIWindow: the root of a view tree that the screen shows, with its root view controller.
//
// A window starts hidden; makeKeyAndVisible shows it, makes it the key window and lets its root
// controller appear (viewWillAppear:, a layout pass, viewDidAppear:, all through objc_msgSend).
// Setting a root controller puts its view in the window, filling it and resizing with it; on a
// visible window the old controller disappears and the new one appears. The window's
// overrideUserInterfaceStyle (UIView's) decides light or dark for the whole tree; changing it
// sends traitCollectionDidChange: down the tree.
//
// Touches: sendEvent routes each touch of an event. A touch that begins is hit-tested
// ("hitTest:withEvent:") and keeps the view hit for its life; the gesture recognisers of that
// view and its ancestors (enabled ones, nearest first) get each phase before the view does (see
// UIGestureRecognizer.h); the view then gets touchesBegan/Moved/Ended/Cancelled:withEvent:
// through objc_msgSend unless a recogniser cancelled the touch in it. A touch that begins within
// 0.35 s and 20 points of where the previous one ended counts one more tap (UITouch tapCount).
// The window's next responder is the application. Main thread only.
#pragma once

#include <UIKit/UIStatusBar.h>
#include <UIKit/UIView.h>
#include <objc/Ref.h>
#include <objc/Weak.h>

class UIGestureRecognizer;
class UIScreen;
class UIStatusBar;
class UIViewController;

class UIWindow : public UIView {
    OBJC_CLASS_WITH_INIT(UIWindow, UIView)

    UIWindow();
    ~UIWindow() override;

    UIWindow* initWithFrame(CGRect frame) override;
    // A window of the main screen's bounds.
    UIWindow* init();

    UIScreen* screen() const;

    UIViewController* rootViewController() const;
    void setRootViewController(UIViewController* controller);

    void makeKeyWindow();
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    // The key window, or nil (weak: a freed window is no longer key).
    static UIWindow* keyWindow();

    // The status bar shown over the window's top (see UIStatusBar.h). It is not one of the
    // window's subviews: the renderer draws it over them (on a window of the screen's size), as
    // the device's own status bar window.
    // Made on first use; follows the window's light or dark style unless statusBarStyle says
    // otherwise.
    UIStatusBar* statusBar();
    // LightContent: white text and glyphs (over a dark wallpaper) in either style; DarkContent:
    // black; Default: the window's style.
    UIStatusBarStyle statusBarStyle() const { return _statusBarStyle; }
    void setStatusBarStyle(UIStatusBarStyle style) { _statusBarStyle = style; }
    bool isStatusBarHidden() const { return _statusBarHidden; }
    // The status bar is drawn over this window: it is visible, of the screen's size, and the bar
    // is not hidden. A window of another size has none over it.
    bool showsStatusBar() const;
    void setStatusBarHidden(bool hidden) { _statusBarHidden = hidden; }
    // The window's safe area: the status bar's height at the top (0 while it is hidden) and the
    // home indicator's at the bottom.
    UIEdgeInsets safeAreaInsets() const override;

    // Registered as "sendEvent:".
    virtual void sendEvent(UIEvent* event);

    UIResponder* nextResponder() const override;

private:
    friend class UIGestureRecognizer;

    void deliver(UITouch* touch, UIEvent* event);
    // `winner` has recognised with `touch`: the touch's other recognisers that are still possible
    // fail, and with cancelsTouchesInView the hit view gets touchesCancelled:withEvent: and no
    // more of it.
    static void giveTouchTo(UITouch* touch, UIGestureRecognizer* winner, UIEvent* event);
    // The same for each touch `recognizer` tracks, when it recognised from the clock rather than
    // from a touch (a long press).
    static void recognizerDidRecognizeBetweenEvents(UIGestureRecognizer* recognizer);

    Ref<UIViewController> _rootViewController;
    Ref<UIStatusBar> _statusBar;
    bool _statusBarHidden = false;
    UIStatusBarStyle _statusBarStyle = UIStatusBarStyleDefault;
    double _lastTapEnd = -1;
    CGPoint _lastTapPoint;
    int64_t _lastTapCount = 0;
};
