#include <UIKit/UITouch.h>

#include <UIKit/UIView.h>
#include <UIKit/UIWindow.h>

OBJC_IMPLEMENT(UITouch)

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
    if (!window || !view) return _windowLocation;
    return window->convertPoint_toView(_windowLocation, view);
}
