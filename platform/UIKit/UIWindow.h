// UIWindow: the root of a view tree that the screen shows, with its root view controller.
//
// A window starts hidden; makeKeyAndVisible shows it, makes it the key window and lets its root
// controller appear (viewWillAppear:, a layout pass, viewDidAppear:, all through objc_msgSend).
// Setting a root controller puts its view in the window, filling it and resizing with it; on a
// visible window the old controller disappears and the new one appears. The window's
// overrideUserInterfaceStyle (UIView's) decides light or dark for the whole tree; changing it
// sends traitCollectionDidChange: down the tree. Main thread only.
#pragma once

#include <UIKit/UIView.h>
#include <objc/Ref.h>
#include <objc/Weak.h>

class UIScreen;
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

private:
    Ref<UIViewController> _rootViewController;
};
