// UINavigationController: a stack of controllers, the top one's view shown below a navigation
// bar (UINavigationBar) that shows its title and a back button titled with the previous one's.
//
// Pushing makes the controller a child and, once the navigation controller's view is in a
// window, sends the old top viewWillDisappear: and the new one viewWillAppear:, slides the new
// view in from the right (kTransitionDuration of the clock when animated), then sends the old
// one viewDidDisappear: and the new one viewDidAppear:. Popping mirrors it and removes the
// child. Only the top controller gets the navigation controller's own appearance calls. A swipe
// from the left edge of the screen (UIScreenEdgePanGestureRecognizer) moves both screens with
// the finger, the titles cross-fading as far as it has come; let go past half the width, or
// flicked right, the pop finishes; otherwise (or flicked back) it is cancelled and both screens
// slide back, the screen below getting viewWillDisappear:/viewDidDisappear: and the top one
// viewWillAppear:/viewDidAppear: again. A push or pop during another one's transition is refused
// with a log line; pushing a controller already on a stack or presented is refused too. The bar's
// titles cross-fade as the screens slide. Main thread only.
#pragma once

#include <UIKit/UIViewController.h>

#include <optional>
#include <string>

class UINavigationBar;
class UIScreenEdgePanGestureRecognizer;

class UINavigationController : public UIViewController {
    OBJC_CLASS_WITH_INIT(UINavigationController, UIViewController)

    static constexpr double kTransitionDuration = 0.35;

    UINavigationController();
    ~UINavigationController() override;

    UINavigationController* init();
    // Registered as "initWithRootViewController:".
    virtual UINavigationController* initWithRootViewController(UIViewController* root);

    // Bottom first.
    const std::vector<Ref<UIViewController>>& viewControllers() const {
        return childViewControllers();
    }
    UIViewController* topViewController() const;
    // The top controller, or what it presents.
    UIViewController* visibleViewController() const;
    // Never nil; made with the navigation controller's view.
    UINavigationBar* navigationBar();
    // Where the top controller's view goes, in the navigation controller's view: below the bar,
    // or the whole view under a translucent bar.
    CGRect contentFrame();
    // How far the bar reaches down the navigation controller's view.
    CGFloat barHeight();

    // Registered as "pushViewController:animated:".
    virtual void pushViewController_animated(UIViewController* controller, bool animated);
    // Registered as "popViewControllerAnimated:". The controller popped, or nil when only the
    // root is left (or a transition is running).
    virtual UIViewController* popViewControllerAnimated(bool animated);
    // The controllers popped, top first; empty when the root is on top.
    std::vector<Ref<UIViewController>> popToRootViewControllerAnimated(bool animated);
    bool isTransitioning() const { return _transitioning; }
    // True while the finger moves a pop.
    bool isInteractivelyPopping() const { return static_cast<bool>(_interactive); }

    void loadView() override;
    void viewDidLayoutSubviews() override;

    // Registered as "handleEdgePan:".
    void handleEdgePan(UIScreenEdgePanGestureRecognizer* pan);

protected:
    std::vector<Ref<UIViewController>> childViewControllersForAppearance() const override;

private:
    // Moves from `from` (nil: nothing shown) to the top controller; `popped` leaves the stack at
    // the end.
    void transition(Ref<UIViewController> from, Ref<UIViewController> to,
                    Ref<UIViewController> popped, bool animated);
    // Shows `top`'s title and a back button for the controller under it; cross-fading from the
    // title shown now when `fade`.
    void updateBar(UIViewController* top, bool fade = false);
    std::optional<std::string> backTitleFor(UIViewController* top) const;
    // The swipe back: its start, the finger's share of the width, and its end.
    void beginInteractivePop();
    void updateInteractivePop(CGFloat progress);
    void endInteractivePop(bool finish, CGFloat velocity);
    // How far the status bar reaches into this controller's view.
    CGFloat statusBarOverlap();

    Ref<UINavigationBar> _bar;
    Ref<UIScreenEdgePanGestureRecognizer> _edgePan;
    bool _transitioning = false;
    struct InteractivePop {
        Ref<UIViewController> from;
        Ref<UIViewController> to;
        CGRect rest;
    };
    std::optional<InteractivePop> _interactive;
    // The last controller popped, held as the device's autorelease pool would hold it for the
    // caller of popViewControllerAnimated.
    Ref<UIViewController> _lastPopped;
};
