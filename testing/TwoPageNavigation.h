// TwoPageNavigation: a navigation controller made the window's root on a page titled "Settings",
// with a page titled "Lumiora" pushed over it, the push's transition left running, as the tests
// of the bar, the swipe back and the host's gestures start from.
#pragma once

#include <UIKit/UINavigationController.h>
#include <UIKit/UIViewController.h>
#include <UIKit/UIWindow.h>
#include <objc/Ref.h>

namespace testsupport {

struct TwoPageNavigation {
    static TwoPageNavigation push(UIWindow* window);

    Ref<UIViewController> first;
    Ref<UINavigationController> nav;
    Ref<UIViewController> second;
};

} // namespace testsupport
