/*
 * Runs the state machine behind a gesture: tracks touches, checks and stores state changes, turns
 * them into action messages, and winds the gesture up when the touches are gone. beginTracking and
 * endTracking keep the touch list that the begin check, the centroid and the reset all read.
 * resetIfDone does nothing until that list is empty, so endTracking has to come before it.
 * _recognized records that a begin was granted, separately from _state, and lasts until the reset.
 */
#include <UIKit/UIGestureRecognizer.h>

#include <UIKit/UIView.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

OBJC_IMPLEMENT_WITH_METHODS(UIGestureRecognizer)

void UIGestureRecognizer::objcMethods(Class cls) {
    objc::addMethod<&UIGestureRecognizer::initWithTarget_action>(cls, "initWithTarget:action:");
    objc::addMethod<&UIGestureRecognizer::touchesBegan_withEvent>(cls, "touchesBegan:withEvent:");
    objc::addMethod<&UIGestureRecognizer::touchesMoved_withEvent>(cls, "touchesMoved:withEvent:");
    objc::addMethod<&UIGestureRecognizer::touchesEnded_withEvent>(cls, "touchesEnded:withEvent:");
    objc::addMethod<&UIGestureRecognizer::touchesCancelled_withEvent>(
        cls, "touchesCancelled:withEvent:");
    objc::addMethod<&UIGestureRecognizer::reset>(cls, "reset");
}

UIGestureRecognizer::UIGestureRecognizer() = default;
UIGestureRecognizer::~UIGestureRecognizer() = default;

UIGestureRecognizer* UIGestureRecognizer::initWithTarget_action(id target, SEL action) {
    addTarget_action(target, action);
    return this;
}

UIGestureRecognizer* UIGestureRecognizer::init() {
    // Sent as a message so that a class registering its own initWithTarget:action: has it run from
    // plain init too.
    return objc_msgSend<UIGestureRecognizer*>(this, SELECTOR("initWithTarget:action:"),
                                              static_cast<id>(nullptr), static_cast<SEL>(nullptr));
}

void UIGestureRecognizer::addTarget_action(id target, SEL action) {
    if (!target || !action) return;
    for (const auto& [t, a] : _targets)
        if (t.get() == target && a == action) return;
    _targets.emplace_back(Weak<NSObject>(target), action);
}

void UIGestureRecognizer::removeTarget_action(id target, SEL action) {
    // With both arguments null every pair goes. Pairs whose target has died match only a nil
    // target.
    std::erase_if(_targets, [&](const std::pair<Weak<NSObject>, SEL>& pair) {
        return (!target || pair.first.get() == target) && (!action || pair.second == action);
    });
}

UIView* UIGestureRecognizer::view() const {
    return _view.get();
}

void UIGestureRecognizer::setView(UIView* view) {
    _view = view;
}

void UIGestureRecognizer::setEnabled(bool enabled) {
    if (enabled == _enabled) return;
    _enabled = enabled;
    if (enabled) return;
    // An active gesture tells its targets it was cancelled; one still Possible fails silently, and
    // with no touches it just stays Possible.
    if (_state == UIGestureRecognizerStateBegan || _state == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateCancelled);
    else if (_state == UIGestureRecognizerStatePossible && !_touches.empty())
        setState(UIGestureRecognizerStateFailed);
}

void UIGestureRecognizer::setState(UIGestureRecognizerState state) {
    // An action may drop the last outside reference to this recogniser, which must outlive the
    // call.
    Ref<UIGestureRecognizer> protector(this);
    // Only a move from Possible to Began or Ended is checked. The first tracked touch supplies the
    // hit view; without touches only the delegate is asked. A refused Began is stored as Failed,
    // so no action goes out and _recognized stays false.
    if (_state == UIGestureRecognizerStatePossible &&
        (state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateEnded)) {
        UIView* hit = _touches.empty() ? nullptr : _touches.front()->view();
        const SEL shouldBegin = SELECTOR("gestureRecognizerShouldBegin:");
        Ref<NSObject> delegate = _delegate.lock();
        auto* self = static_cast<UIGestureRecognizer*>(this);
        if (hit && !objc_msgSend<bool>(hit, shouldBegin, self))
            state = UIGestureRecognizerStateFailed;
        else if (delegate && delegate->respondsToSelector(shouldBegin) &&
                 !objc_msgSend<bool>(delegate.get(), shouldBegin, self))
            state = UIGestureRecognizerStateFailed;
        else
            _recognized = true;
    }
    if (state == _state && state != UIGestureRecognizerStateChanged) return;
    _state = state;
    switch (state) {
    case UIGestureRecognizerStateBegan:
    case UIGestureRecognizerStateChanged:
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled:
        sendActions();
        break;
    default:
        break;
    }
}

void UIGestureRecognizer::sendActions() {
    // Iterates over a copy, since an action may add or remove targets; one removed meanwhile is
    // still called in this round.
    const auto targets = _targets;
    for (const auto& [weakTarget, action] : targets) {
        Ref<NSObject> target = weakTarget.lock();
        if (!target) continue;
        // The selector's form says whether the action takes the recogniser.
        if (std::strchr(sel_getName(action), ':'))
            objc_msgSend<void>(target, action, static_cast<id>(this));
        else
            objc_msgSend<void>(target, action);
    }
}

CGPoint UIGestureRecognizer::locationInView(UIView* view) const {
    UIWindow* window = _lastWindow.get();
    CGPoint p = _lastWindowLocation;
    // Averages in window coordinates, then converts: touches at (10, 20) and (30, 40) give (20,
    // 30).
    if (!_touches.empty()) {
        p = {0, 0};
        for (const Ref<UITouch>& t : _touches) {
            p.x += t->windowLocation().x;
            p.y += t->windowLocation().y;
        }
        p.x /= static_cast<double>(_touches.size());
        p.y /= static_cast<double>(_touches.size());
        window = _touches.front()->window();
    }
    if (!window || !view) return p;
    return window->convertPoint_toView(p, view);
}

void UIGestureRecognizer::claimTrackedTouches() {
    // After a refused begin _recognized is false, so no touches are claimed.
    if (_recognized) UIWindow::recognizerDidRecognizeBetweenEvents(this);
}

void UIGestureRecognizer::beginTracking(UITouch* touch) {
    if (std::find(_touches.begin(), _touches.end(), Ref<UITouch>(touch)) == _touches.end())
        _touches.emplace_back(touch);
}

void UIGestureRecognizer::endTracking(UITouch* touch) {
    auto it = std::find(_touches.begin(), _touches.end(), Ref<UITouch>(touch));
    if (it == _touches.end()) return;
    // Saved before the erase, which may release the touch; locationInView falls back on these once
    // no touches remain.
    _lastWindowLocation = touch->windowLocation();
    _lastWindow = touch->window();
    _touches.erase(it);
}

bool UIGestureRecognizer::isInEndState() const {
    return _state == UIGestureRecognizerStateEnded || _state == UIGestureRecognizerStateCancelled ||
           _state == UIGestureRecognizerStateFailed;
}

void UIGestureRecognizer::resetIfDone() {
    if (!_touches.empty()) return;
    Ref<UIGestureRecognizer> protector(this);
    // Set directly, without actions, so that an undecided gesture also passes through the reset
    // below.
    if (_state == UIGestureRecognizerStatePossible) _state = UIGestureRecognizerStateFailed;
    // A continuous gesture whose touches all went without an end is cut short.
    if (_state == UIGestureRecognizerStateBegan || _state == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateCancelled);
    if (!isInEndState()) return;
    // State and flag are cleared before the message, so a reset override already sees Possible.
    _state = UIGestureRecognizerStatePossible;
    _recognized = false;
    objc_msgSend<void>(this, SELECTOR("reset"));
}

std::string UIGestureRecognizer::description() const {
    char buf[128];
    // snprintf cuts a description longer than 127 characters and still terminates it.
    std::snprintf(buf, sizeof buf, "<%s: %p; state = %lld>", className(),
                  static_cast<const void*>(this), static_cast<long long>(_state));
    return buf;
}
