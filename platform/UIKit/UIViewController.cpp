/*
 * Runs a view controller's life: its view is loaded on first demand, it gets appearance messages
 * as it comes and goes, and it can hold children or present another controller. State is changed
 * here, while the hooks a subclass may override are sent through objc_msgSend. Appearance works as
 * a begin and end pair passed down to children, the state left by the begin choosing what the end
 * sends. Presentation starts from the topmost parent: the code checks and links the two
 * controllers, then hands the transition to a UIPresentationController, whose progress blocks
 * further presents and dismissals.
 */
#include <UIKit/UIViewController.h>

#include <Foundation/NSLog.h>
#include <UIKit/UINavigationController.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIView.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>

#include <algorithm>

OBJC_IMPLEMENT_WITH_METHODS(UIViewController)

void UIViewController::objcMethods(Class cls) {
    // These strings must match the ones passed to SELECTOR below, with one colon per argument, or
    // a message would not find its method.
    objc::addMethod<&UIViewController::init>(cls, "init");
    objc::addMethod<&UIViewController::loadView>(cls, "loadView");
    objc::addMethod<&UIViewController::viewDidLoad>(cls, "viewDidLoad");
    objc::addMethod<&UIViewController::viewWillAppear>(cls, "viewWillAppear:");
    objc::addMethod<&UIViewController::viewDidAppear>(cls, "viewDidAppear:");
    objc::addMethod<&UIViewController::viewWillDisappear>(cls, "viewWillDisappear:");
    objc::addMethod<&UIViewController::viewDidDisappear>(cls, "viewDidDisappear:");
    objc::addMethod<&UIViewController::viewWillLayoutSubviews>(cls, "viewWillLayoutSubviews");
    objc::addMethod<&UIViewController::viewDidLayoutSubviews>(cls, "viewDidLayoutSubviews");
    objc::addMethod<&UIViewController::willMoveToParentViewController>(
        cls, "willMoveToParentViewController:");
    objc::addMethod<&UIViewController::didMoveToParentViewController>(
        cls, "didMoveToParentViewController:");
    objc::addMethod<&UIViewController::presentViewController_animated_completion>(
        cls, "presentViewController:animated:completion:");
    objc::addMethod<&UIViewController::dismissViewControllerAnimated_completion>(
        cls, "dismissViewControllerAnimated:completion:");
}

UIViewController::UIViewController() = default;
UIViewController::~UIViewController() = default;

UIViewController* UIViewController::init() {
    return static_cast<UIViewController*>(UIResponder::init());
}

UIView* UIViewController::view() {
    loadViewIfNeeded();
    return _view.get();
}

UIView* UIViewController::viewIfLoaded() const {
    return _view.get();
}

void UIViewController::loadViewIfNeeded() {
    // The _loadingView test stops recursion: a loadView override that calls view() before setting
    // one gets nil instead of starting loadView again.
    if (_view || _loadingView) return;
    Ref<UIViewController> protector(this);
    _loadingView = true;
    objc_msgSend<void>(this, SELECTOR("loadView"));
    // A loadView that set no view gets the default one rather than a second attempt later.
    if (!_view) UIViewController::loadView();
    _loadingView = false;
    // Sent once _view is set, so viewDidLoad can call view() without loading again. After
    // setView(nil) the next view() repeats the whole load, this message included.
    objc_msgSend<void>(this, SELECTOR("viewDidLoad"));
}

void UIViewController::loadView() {
    Ref<UIView> view = UIView::alloc()->initWithFrame(initialViewFrame());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(view);
}

CGRect UIViewController::initialViewFrame() const {
    return _initialViewFrame.value_or(UIScreen::mainScreen()->bounds());
}

void UIViewController::setView(UIView* view) {
    if (view == _view.get()) return;
    // The old view's back pointer is cleared only while it still names this controller; another
    // controller may have taken the view since.
    if (_view && _view->_viewController.get() == this) _view->_viewController = nullptr;
    _view = view;
    if (!view) return;
    view->_viewController = this;
    // A style set before the view was loaded reaches it here. An unspecified one is not pushed, so
    // a style the view already carries survives.
    if (_overrideStyle != UIUserInterfaceStyleUnspecified)
        view->setOverrideUserInterfaceStyle(_overrideStyle);
}

void UIViewController::beginAppearanceTransition_animated(bool isAppearing, bool animated) {
    Ref<UIViewController> protector(this);
    if (isAppearing) {
        // A repeated begin in the same direction is dropped, children included. A reversal is
        // accepted: begin(true) while Disappearing moves to Appearing, and the interrupted
        // viewDidDisappear: is never sent for that round.
        if (_appearance == Appearance::Appearing || _appearance == Appearance::Appeared) return;
        // Loading first puts viewDidLoad ahead of viewWillAppear:.
        loadViewIfNeeded();
        // The state changes before the message, so a nested begin(true) from inside
        // viewWillAppear: returns at the check above.
        _appearance = Appearance::Appearing;
        _appearanceAnimated = animated;
        objc_msgSend<void>(this, SELECTOR("viewWillAppear:"), animated);
    } else {
        if (_appearance == Appearance::Disappearing || _appearance == Appearance::Disappeared)
            return;
        _appearance = Appearance::Disappearing;
        _appearanceAnimated = animated;
        objc_msgSend<void>(this, SELECTOR("viewWillDisappear:"), animated);
    }
    for (const Ref<UIViewController>& child : childViewControllersForAppearance())
        child->beginAppearanceTransition_animated(isAppearing, animated);
}

// Finishes whichever transition is open, reusing the animated flag its begin stored. With none
// open it returns without touching the children, so a stray or second call sends nothing.
void UIViewController::endAppearanceTransition() {
    Ref<UIViewController> protector(this);
    if (_appearance == Appearance::Appearing) {
        _appearance = Appearance::Appeared;
        objc_msgSend<void>(this, SELECTOR("viewDidAppear:"), _appearanceAnimated);
    } else if (_appearance == Appearance::Disappearing) {
        _appearance = Appearance::Disappeared;
        objc_msgSend<void>(this, SELECTOR("viewDidDisappear:"), _appearanceAnimated);
    } else {
        return;
    }
    for (const Ref<UIViewController>& child : childViewControllersForAppearance())
        child->endAppearanceTransition();
}

UIViewController* UIViewController::parentViewController() const {
    return _parent.get();
}

void UIViewController::addChildViewController(UIViewController* child) {
    if (!child || child == this || child->_parent.get() == this) return;
    Ref<UIViewController> protector(child);
    // Leaving the old parent erases that parent's reference, so the protector above keeps the
    // child alive until _children holds it. A child with no parent passes through unchanged.
    child->removeFromParentViewController();
    // Sent while the child still has no parent. The matching didMoveToParentViewController: with
    // the new parent is not sent from here.
    objc_msgSend<void>(child, SELECTOR("willMoveToParentViewController:"), this);
    _children.push_back(protector);
    child->_parent = this;
}

void UIViewController::removeFromParentViewController() {
    UIViewController* parent = _parent.get();
    if (!parent) return;
    Ref<UIViewController> protector(this);
    auto& siblings = parent->_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), protector), siblings.end());
    _parent = nullptr;
    objc_msgSend<void>(this, SELECTOR("didMoveToParentViewController:"),
                       static_cast<UIViewController*>(nullptr));
}

UIViewController* UIViewController::presentingViewController() const {
    return _presentingViewController.get();
}

UITraitCollection* UIViewController::traitCollection() const {
    // Reads _view directly, so asking for traits does not force the view to load.
    if (_view) return _view->traitCollection();
    return UIScreen::mainScreen()->traitCollection();
}

void UIViewController::setOverrideUserInterfaceStyle(UIUserInterfaceStyle style) {
    _overrideStyle = style;
    // Unlike setView, this also passes on Unspecified, which lets the view inherit its superview's
    // style again.
    if (_view) _view->setOverrideUserInterfaceStyle(style);
}

UIResponder* UIViewController::nextResponder() const {
    if (_view && _view->superview()) return _view->superview();
    return _parent.get();
}

// ---- Presentation

void UIViewController::presentViewController_animated_completion(UIViewController* controller,
                                                                 bool animated,
                                                                 std::function<void()> completion) {
    if (!controller) return;
    Ref<UIViewController> protector(this);
    Ref<UIViewController> presented(controller);
    UIViewController* presenting = this;
    // The topmost parent presents on behalf of its children: called on a page inside a root
    // navigation controller, the navigation controller becomes the presenter.
    while (UIViewController* up = presenting->parentViewController())
        presenting = up;
    if (presenting->_presentedViewController.get()) {
        NSLog("Attempt to present %@ on %@ which is already presenting %@", controller, presenting,
              presenting->_presentedViewController.get());
        return;
    }
    // This is the presenter's own presentation: a sheet still sliding in or out cannot present. As
    // with the other refusals here, the completion is not called.
    if (presenting->_presentationController &&
        presenting->_presentationController->isTransitioning()) {
        NSLog("Attempt to present %@ on %@ while a presentation is in progress", controller,
              presenting);
        return;
    }
    if (controller->_presentingViewController || controller == presenting ||
        controller->parentViewController()) {
        NSLog("Application tried to present modally a view controller %@ that is already presented "
              "or has a parent",
              controller);
        return;
    }
    // isViewLoaded is asked first because view() would load the view merely to find it in no
    // window.
    UIWindow* window = presenting->isViewLoaded() ? presenting->view()->window() : nullptr;
    if (!window) {
        NSLog("Attempt to present %@ on %@ whose view is not in the window hierarchy", controller,
              presenting);
        return;
    }
    Ref<UIPresentationController> pc = UIPresentationController::alloc();
    pc->initWithPresentedViewController_presentingViewController(controller, presenting);
    // The links are set before present() runs, so callbacks during it already see both controllers
    // as tied, and a second present on the same presenter is refused.
    controller->_presentationController = pc;
    controller->_presentingViewController = presenting;
    presenting->_presentedViewController = controller;
    pc->present(window, animated, std::move(completion));
}

void UIViewController::dismissViewControllerAnimated_completion(bool animated,
                                                                std::function<void()> completion) {
    Ref<UIViewController> protector(this);
    Ref<UIViewController> target;
    for (UIViewController* c = this; c && !target; c = c->parentViewController()) {
        // Walking up from this controller, the nearest level with a presentation wins, and what it
        // presents comes before itself. If A presents B and B presents C, calling this on B
        // dismisses C and leaves B; calling it on C, or on a child of C, dismisses C.
        if (c->_presentedViewController)
            target = c->_presentedViewController;
        else if (c->_presentingViewController)
            target = c;
    }
    if (!target || !target->_presentationController) return;
    Ref<UIPresentationController> pc = target->_presentationController;
    if (pc->isTransitioning()) {
        NSLog("Attempt to dismiss %@ while a presentation or dismissal is in progress", target);
        return;
    }
    // Whatever the dismissed controller presents in turn goes first, at once.
    if (Ref<UIViewController> above = target->_presentedViewController)
        above->dismissViewControllerAnimated_completion(false, {});
    // The caller's completion goes with this dismissal; the nested one above was given an empty
    // function.
    pc->dismiss(animated, std::move(completion));
}

bool UIViewController::isBeingPresented() const {
    // presentViewController stores the presentation controller on the presented side, so a child
    // inside a sheet does not report the sheet's transition as its own.
    return _presentationController && _presentationController->isPresenting();
}

bool UIViewController::isBeingDismissed() const {
    return _presentationController && _presentationController->isDismissing();
}

UINavigationController* UIViewController::navigationController() const {
    // The search starts at the parent, so a navigation controller does not find itself, and the
    // nearest enclosing one wins. The class check, which subclasses also pass, is what makes the
    // cast valid.
    for (UIViewController* c = parentViewController(); c; c = c->parentViewController())
        if (c->isKindOfClass(UINavigationController::objcClass()))
            return static_cast<UINavigationController*>(c);
    return nullptr;
}
