/*
 * Stores a touch's position in window coordinates and converts it on request. The view and window
 * are held weakly, so a touch does not keep either alive.
 */
#include <UIKit/UITouch.h>

#include <UIKit/UIGestureRecognizer.h>
#include <UIKit/UIView.h>
#include <UIKit/UIWindow.h>

OBJC_IMPLEMENT(UITouch)

UITouch::UITouch() = default;
UITouch::~UITouch() = default;

UIView* UITouch::view() const {
    return _view.get();
}
void UITouch::setView(UIView* view) {
    _view = view;
}
UIWindow* UITouch::window() const {
    return _window.get();
}
void UITouch::setWindow(UIWindow* window) {
    _window = window;
}

CGPoint UITouch::locationInView(UIView* view) const {
    UIWindow* window = _window.get();
    // Without a window there is nothing to convert through, so the raw window coordinates come
    // back, just as for a null view.
    if (!window || !view) return _windowLocation;
    return window->convertPoint_toView(_windowLocation, view);
}

CGPoint UITouch::previousLocationInView(UIView* view) const {
    UIWindow* window = _window.get();
    if (!window || !view) return _previousWindowLocation;
    return window->convertPoint_toView(_previousWindowLocation, view);
}
