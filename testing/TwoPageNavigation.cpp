/*
 * Builds a two-page navigation stack in a window: the controller becomes the window's root before
 * the second page is pushed with animation, and the caller gets references to all three
 * controllers.
 */
#include <testing/TwoPageNavigation.h>

namespace testsupport {

TwoPageNavigation TwoPageNavigation::push(UIWindow* window) {
    TwoPageNavigation pages;
    pages.first = UIViewController::alloc()->init();
    pages.first->setTitle("Settings");
    pages.nav = UINavigationController::alloc()->initWithRootViewController(pages.first);
    window->setRootViewController(pages.nav);
    pages.second = UIViewController::alloc()->init();
    pages.second->setTitle("Lumiora");
    pages.nav->pushViewController_animated(pages.second, true);
    return pages;
}

} // namespace testsupport
