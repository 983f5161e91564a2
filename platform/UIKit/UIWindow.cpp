/*
 * Keeps the root controller's view and its appearance calls in step with whether the window is
 * visible, and carries touches from an event to gesture recognisers and views. The first phase of
 * a touch fixes its view and its list of recognisers, and later phases reuse both. In each phase
 * the recognisers go first, giveTouchTo settles who keeps the touch, and the view gets what is
 * left. The key window is one process-wide weak slot, and the last ended touch is remembered per
 * window for counting taps. Methods that call out to controllers or handlers hold a Ref to the
 * window, since such a call may drop the last other one.
 */
#include <UIKit/UIWindow.h>

#include <UIKit/UIApplication.h>
#include <UIKit/UIGestureRecognizer.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIStatusBar.h>
#include <UIKit/UIViewController.h>
#include <objc/message.h>

#include <cmath>

OBJC_IMPLEMENT_WITH_METHODS(UIWindow)

void UIWindow::objcMethods(Class cls) {
    objc::addMethod<&UIWindow::sendEvent>(cls, "sendEvent:");
}

namespace {

// Two taps this close in time and place make a double tap.
constexpr double kMultiTapSeconds = 0.35;
constexpr CGFloat kMultiTapDistance = 20;

// Stationary touches are filtered out in sendEvent, so the default branch serves moves.
SEL touchSelector(UITouchPhase phase) {
    switch (phase) {
    case UITouchPhaseBegan:
        return SELECTOR("touchesBegan:withEvent:");
    case UITouchPhaseEnded:
        return SELECTOR("touchesEnded:withEvent:");
    case UITouchPhaseCancelled:
        return SELECTOR("touchesCancelled:withEvent:");
    default:
        return SELECTOR("touchesMoved:withEvent:");
    }
}

// The slot is allocated once and never freed, so no destructor of it runs at process exit and late
// code can still read it.
Weak<UIWindow>& keyWindowSlot() {
    static Weak<UIWindow>* const slot = new Weak<UIWindow>();
    return *slot;
}
} // namespace

UIWindow::UIWindow() = default;
UIWindow::~UIWindow() = default;

// Starting hidden matters to makeKeyAndVisible, which sends the appearance calls only when it
// finds the window hidden.
UIWindow* UIWindow::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return nullptr;
    setHidden(true);
    return this;
}

// Goes through objc_msgSend so that a subclass's or a hook's initWithFrame: runs.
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
    // Read once, so that each begin below gets its end even if a callback shows or hides the
    // window.
    const bool visible = !isHidden();
    Ref<UIViewController> old = _rootViewController;
    if (old) {
        if (visible) old->beginAppearanceTransition_animated(false, false);
        // viewIfLoaded avoids loading a view just to remove it, and the superview test leaves
        // alone a view that has since moved elsewhere.
        if (UIView* view = old->viewIfLoaded(); view && view->superview() == this)
            view->removeFromSuperview();
        if (visible) old->endAppearanceTransition();
    }
    // Stored before the new controller is called, so its viewDidLoad and viewWillAppear: already
    // find it as the root.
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
        // Layout runs between the two appearance calls, so viewDidAppear: sees final sizes.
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
    // Held locally so that begin and end reach the same controller even if viewWillAppear:
    // replaces the root.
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

UIResponder* UIWindow::nextResponder() const {
    return UIApplication::sharedApplication();
}

void UIWindow::sendEvent(UIEvent* event) {
    if (!event) return;
    Ref<UIWindow> protector(this);
    const UITouchSet touches = event->allTouches();
    for (const Ref<UITouch>& touch : touches)
        if (touch->window() == this && touch->phase() != UITouchPhaseStationary)
            deliver(touch, event);
}

void UIWindow::giveTouchTo(UITouch* touch, UIGestureRecognizer* winner, UIEvent* event) {
    const std::vector<Ref<UIGestureRecognizer>> recognizers = touch->_gestureRecognizers;
    // Only recognisers still possible are failed; one that has already begun keeps its state.
    for (const Ref<UIGestureRecognizer>& other : recognizers)
        if (other != winner && other->state() == UIGestureRecognizerStatePossible)
            other->setState(UIGestureRecognizerStateFailed);
    if (!winner->cancelsTouchesInView() || !touch->_deliversToView) return;
    // Cleared before the message below, so the view is cancelled at most once per touch, though
    // deliver may come here again on later phases.
    touch->_deliversToView = false;
    Ref<UIView> view(touch->view());
    if (!view || !touch->_viewGotBegan) return;
    const UITouchSet one{Ref<UITouch>(touch)};
    // The view's handler must read Cancelled from the touch, but the finger is still in its real
    // phase for the recognisers, so that is put back.
    const UITouchPhase real = touch->phase();
    touch->setPhase(UITouchPhaseCancelled);
    objc_msgSend<void>(view.get(), SELECTOR("touchesCancelled:withEvent:"), one, event);
    touch->setPhase(real);
}

void UIWindow::recognizerDidRecognizeBetweenEvents(UIGestureRecognizer* recognizer) {
    Ref<UIGestureRecognizer> protector(recognizer);
    // As the device does for a recogniser that a timer moved on: an event of its own, stamped now.
    Ref<UIEvent> event = UIEvent::alloc()->init();
    event->setAllTouches(recognizer->trackedTouches());
    const std::vector<Ref<UITouch>> touches = recognizer->trackedTouches();
    for (const Ref<UITouch>& touch : touches)
        giveTouchTo(touch.get(), recognizer, event.get());
}

void UIWindow::deliver(UITouch* touch, UIEvent* event) {
    const UITouchPhase phase = touch->phase();
    // A miss leaves the view nil, and the later phases of that touch then stop at the nil check
    // below.
    if (phase == UITouchPhaseBegan && !touch->view()) {
        UIView* hit = objc_msgSend<UIView*>(this, SELECTOR("hitTest:withEvent:"),
                                            touch->windowLocation(), event);
        if (!hit) return;
        touch->setView(hit);
        const CGPoint p = touch->windowLocation();
        // Both limits are inclusive. With a touch ended at 10.0 s at (100, 100), one beginning at
        // 10.3 s at (112, 116) is 20 points away and counts as tap 2. The initial -1 means that no
        // touch has ended yet.
        const bool again =
            _lastTapEnd >= 0 && touch->timestamp() - _lastTapEnd <= kMultiTapSeconds &&
            std::hypot(p.x - _lastTapPoint.x, p.y - _lastTapPoint.y) <= kMultiTapDistance;
        touch->setTapCount(again ? _lastTapCount + 1 : 1);
        touch->_gestureRecognizers.clear();
        // Collected once, nearest view first; this order decides which recogniser wins, and one
        // added later does not join this touch.
        for (UIView* v = hit; v; v = v->superview())
            for (const Ref<UIGestureRecognizer>& g : v->gestureRecognizers())
                if (g->isEnabled()) touch->_gestureRecognizers.push_back(g);
        touch->_deliversToView = true;
        touch->_viewGotBegan = false;
    }
    Ref<UIView> view(touch->view());
    if (!view) return;

    const UITouchSet one{Ref<UITouch>(touch)};
    const SEL selector = touchSelector(phase);
    const std::vector<Ref<UIGestureRecognizer>> recognizers = touch->_gestureRecognizers;
    const UIGestureRecognizer* winner = nullptr;
    for (const Ref<UIGestureRecognizer>& g : recognizers) {
        // Checked again in each phase, since a recogniser may have been disabled or removed from
        // its view after the touch began.
        if (!g->isEnabled() || !g->view()) continue;
        if (phase == UITouchPhaseBegan) g->beginTracking(touch);
        const UIGestureRecognizerState state = g->state();
        if (state != UIGestureRecognizerStatePossible && state != UIGestureRecognizerStateBegan &&
            state != UIGestureRecognizerStateChanged)
            continue;
        // One that recognised with this very move must not be joined by the ones after it (a
        // sheet's pull behind the list it holds): those still possible are failed below.
        if (winner && state == UIGestureRecognizerStatePossible) continue;
        objc_msgSend<void>(g.get(), selector, one, event);
        if (!winner && g->hasRecognized()) winner = g.get();
    }
    // The first recogniser that recognised wins the touch: the others that could still
    // recognise fail, and the view may lose it.
    for (const Ref<UIGestureRecognizer>& g : recognizers) {
        if (!g->hasRecognized()) continue;
        giveTouchTo(touch, g.get(), event);
        break;
    }
    if (touch->_deliversToView) {
        // A view whose touch was taken during the began phase never gets here, so giveTouchTo
        // sends it no cancel either.
        if (phase == UITouchPhaseBegan) touch->_viewGotBegan = true;
        objc_msgSend<void>(view.get(), selector, one, event);
    }
    if (phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled) {
        // A cancelled touch leaves the tap record as it was.
        if (phase == UITouchPhaseEnded) {
            _lastTapEnd = touch->timestamp();
            _lastTapPoint = touch->windowLocation();
            _lastTapCount = touch->tapCount();
        }
        for (const Ref<UIGestureRecognizer>& g : recognizers) {
            g->endTracking(touch);
            g->resetIfDone();
        }
    }
    // Updated last, so handlers above could still compare the new location with the previous one.
    touch->setPreviousWindowLocation(touch->windowLocation());
}

UIStatusBar* UIWindow::statusBar() {
    const CGRect frame{{0, 0}, {bounds().size.width, UIStatusBar::heightForMainScreen()}};
    if (!_statusBar) _statusBar = UIStatusBar::alloc()->initWithFrame(frame);
    if (_statusBar->frame() != frame) _statusBar->setFrame(frame);
    // Styles are inverted: light content is what the bar draws in dark style. It is set on each
    // call, so a changed window style shows at the next one.
    switch (_statusBarStyle) {
    case UIStatusBarStyleLightContent:
        _statusBar->setOverrideUserInterfaceStyle(UIUserInterfaceStyleDark);
        break;
    case UIStatusBarStyleDarkContent:
        _statusBar->setOverrideUserInterfaceStyle(UIUserInterfaceStyleLight);
        break;
    default:
        _statusBar->setOverrideUserInterfaceStyle(traitCollection()->userInterfaceStyle());
        break;
    }
    return _statusBar.get();
}

bool UIWindow::showsStatusBar() const {
    return !_statusBarHidden && !isHidden() && bounds() == UIScreen::mainScreen()->bounds() &&
           UIStatusBar::heightForMainScreen() > 0;
}

UIEdgeInsets UIWindow::safeAreaInsets() const {
    // Order is top, left, bottom, right; hiding the status bar leaves the bottom inset in place.
    return {_statusBarHidden ? 0 : UIStatusBar::heightForMainScreen(), 0,
            UIStatusBar::homeIndicatorHeightForMainScreen(), 0};
}
