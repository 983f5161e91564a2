// UIViewController: manages one view (loaded on first use) and its appearance.
//
// view() loads the view the first time it is asked for: "loadView" (the default makes a plain
// view of the main screen's bounds that resizes with its superview), then "viewDidLoad", once
// each. UIKit sends every lifecycle method through objc_msgSend ("loadView", "viewDidLoad",
// "viewWillAppear:", "viewDidAppear:", "viewWillDisappear:", "viewDidDisappear:",
// "viewWillLayoutSubviews", "viewDidLayoutSubviews"), so a hook installed with MSHookMessageEx
// sees each call. Appearance calls come in pairs from beginAppearanceTransition_animated and
// endAppearanceTransition, are never repeated for a controller already (dis)appearing, and are
// forwarded to child controllers. "init" is registered so that a class created by name
// (class_createInstance) can be initialised. Main thread only.
#pragma once

#include <UIKit/UIPresentationController.h>
#include <UIKit/UIResponder.h>
#include <UIKit/UITraitCollection.h>
#include <objc/Ref.h>
#include <objc/Weak.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class UINavigationController;
class UIView;

class UIViewController : public UIResponder {
    OBJC_CLASS_WITH_INIT(UIViewController, UIResponder)

    UIViewController();
    ~UIViewController() override;

    // Registered as "init". Returns the controller; its view is not loaded yet.
    UIViewController* init();

    // Loads the view when needed; nil only while loadView runs.
    UIView* view();
    // The controller becomes the view's next responder; nil unloads nothing, it only forgets.
    void setView(UIView* view);
    bool isViewLoaded() const { return static_cast<bool>(_view); }
    UIView* viewIfLoaded() const;
    void loadViewIfNeeded();

    // Registered as "loadView": makes the view and sets it with setView.
    virtual void loadView();
    // Where the default loadView puts the view. A container that shows the view narrower than
    // the screen (a column, a centred card) sets it before the view loads, so that a screen
    // reading its size in viewDidLoad sees the size it is shown at. The main screen's bounds
    // unless set.
    void setInitialViewFrame(CGRect frame) { _initialViewFrame = frame; }
    CGRect initialViewFrame() const;
    // Registered as "viewDidLoad"; runs once, right after loadView.
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    // Around the layoutSubviews of the controller's view.
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}

    // Sends viewWillAppear: (isAppearing) or viewWillDisappear:, loading the view first.
    void beginAppearanceTransition_animated(bool isAppearing, bool animated);
    // Sends the matching viewDidAppear: or viewDidDisappear:; nothing without a begin.
    void endAppearanceTransition();
    // True between viewDidAppear: and the next viewWillDisappear:.
    bool isAppeared() const { return _appearance == Appearance::Appeared; }

    // ---- Containment
    const std::vector<Ref<UIViewController>>& childViewControllers() const { return _children; }
    UIViewController* parentViewController() const;
    // Sends willMoveToParentViewController: with this controller first; the caller sends
    // didMoveToParentViewController: when it has placed the child's view.
    void addChildViewController(UIViewController* child);
    // Sends didMoveToParentViewController: with nil last.
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(UIViewController* parent) {}
    virtual void didMoveToParentViewController(UIViewController* parent) {}

    // ---- Presentation (see UIPresentationController.h)
    // Registered as "presentViewController:animated:completion:". Presents from the outermost
    // parent of this controller. Refused, with one log line and without running `completion`,
    // when that controller already presents something or is in a transition, when `controller`
    // is already presented, or when this controller's view is in no window.
    void presentViewController_animated_completion(UIViewController* controller, bool animated,
                                                   std::function<void()> completion);
    // Registered as "dismissViewControllerAnimated:completion:". Sent to a controller that
    // presents, dismisses what it presents (and anything that presents in turn); sent to a
    // presented one (or a child of one), dismisses it. Nothing to dismiss: nothing happens.
    // During a transition: refused with a log line.
    void dismissViewControllerAnimated_completion(bool animated, std::function<void()> completion);
    UIViewController* presentingViewController() const;
    UIViewController* presentedViewController() const { return _presentedViewController.get(); }
    // Set while this controller is presented; nil otherwise.
    UIPresentationController* presentationController() const {
        return _presentationController.get();
    }
    // UIModalPresentationAutomatic (a page sheet) unless set.
    UIModalPresentationStyle modalPresentationStyle() const { return _modalPresentationStyle; }
    void setModalPresentationStyle(UIModalPresentationStyle style) {
        _modalPresentationStyle = style;
    }
    bool isBeingPresented() const;
    bool isBeingDismissed() const;
    // The size the controller's content would like when something else sizes it (a context
    // menu's preview); zero (the default) leaves the size to that container.
    CGSize preferredContentSize() const { return _preferredContentSize; }
    void setPreferredContentSize(CGSize size) { _preferredContentSize = size; }

    // The nearest ancestor that is a navigation controller, or nil.
    UINavigationController* navigationController() const;

    const std::optional<std::string>& title() const { return _title; }
    void setTitle(std::optional<std::string> title) { _title = std::move(title); }

    // The view's traits once it is loaded, else the main screen's.
    UITraitCollection* traitCollection() const;
    // Applied to the view (now, or when it loads).
    UIUserInterfaceStyle overrideUserInterfaceStyle() const { return _overrideStyle; }
    void setOverrideUserInterfaceStyle(UIUserInterfaceStyle style);

    UIResponder* nextResponder() const override;

protected:
    // The children that get this controller's appearance calls; all of them unless a container
    // says otherwise (a navigation controller: only the top one).
    virtual std::vector<Ref<UIViewController>> childViewControllersForAppearance() const {
        return _children;
    }

private:
    friend class UIPresentationController;

    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    Ref<UIView> _view;
    bool _loadingView = false;
    Appearance _appearance = Appearance::Disappeared;
    bool _appearanceAnimated = false;
    Weak<UIViewController> _parent;
    std::vector<Ref<UIViewController>> _children;
    Weak<UIViewController> _presentingViewController;
    Ref<UIViewController> _presentedViewController;
    Ref<UIPresentationController> _presentationController;
    UIModalPresentationStyle _modalPresentationStyle = UIModalPresentationAutomatic;
    std::optional<std::string> _title;
    CGSize _preferredContentSize{0, 0};
    std::optional<CGRect> _initialViewFrame;
    UIUserInterfaceStyle _overrideStyle = UIUserInterfaceStyleUnspecified;
};
