#include <UIKit/UIWindow.h>

#include <UIKit/UIScreen.h>
#include <UIKit/UIViewController.h>
#include <objc/message.h>

OBJC_IMPLEMENT(UIWindow)

namespace {
Weak<UIWindow>& keyWindowSlot() {
    static Weak<UIWindow>* const slot = new Weak<UIWindow>();
    return *slot;
}
} // namespace

UIWindow::UIWindow() = default;
UIWindow::~UIWindow() = default;

UIWindow* UIWindow::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return nullptr;
    setHidden(true);
    return this;
}

UIWindow* UIWindow::init() {
    return static_cast<UIWindow*>(
        objc_msgSend<UIView*>(this, SELECTOR("initWithFrame:"), UIScreen::mainScreen()->bounds()));
}

UIScreen* UIWindow::screen() const {
    return UIScreen::mainScreen();
}

UIViewController* UIWindow::rootViewController() const {
    return _rootViewController.get();
}

void UIWindow::setRootViewController(UIViewController* controller) {
    if (controller == _rootViewController.get()) return;
    Ref<UIWindow> protector(this);
    const bool visible = !isHidden();
    Ref<UIViewController> old = _rootViewController;
    if (old) {
        if (visible) old->beginAppearanceTransition_animated(false, false);
        if (UIView* view = old->viewIfLoaded(); view && view->superview() == this)
            view->removeFromSuperview();
        if (visible) old->endAppearanceTransition();
    }
    _rootViewController = controller;
    if (!controller) return;
    if (visible) controller->beginAppearanceTransition_animated(true, false);
    UIView* view = controller->view();
    if (view) {
        view->setFrame(bounds());
        view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                  UIViewAutoresizingFlexibleHeight);
        addSubview(view);
    }
    if (visible) {
        layoutIfNeeded();
        controller->endAppearanceTransition();
    }
}

void UIWindow::makeKeyWindow() {
    keyWindowSlot() = this;
}

void UIWindow::makeKeyAndVisible() {
    Ref<UIWindow> protector(this);
    makeKeyWindow();
    if (!isHidden()) return;
    setHidden(false);
    Ref<UIViewController> controller = _rootViewController;
    if (controller) controller->beginAppearanceTransition_animated(true, false);
    layoutIfNeeded();
    if (controller) controller->endAppearanceTransition();
}

bool UIWindow::isKeyWindow() const {
    return keyWindowSlot().get() == this;
}

UIWindow* UIWindow::keyWindow() {
    return keyWindowSlot().get();
}
