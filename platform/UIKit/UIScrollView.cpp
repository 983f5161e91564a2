#include <UIKit/UIScrollView.h>

#include <QuartzCore/CADisplayLink.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIScrollViewPanGestureRecognizer.h>
#include <objc/message.h>

#include <algorithm>
#include <cmath>

OBJC_IMPLEMENT_WITH_METHODS(UIScrollView)

void UIScrollView::objcMethods(Class cls) {
    objc::addMethod<&UIScrollView::handlePan>(cls, "handlePan:");
}

namespace {

// How stiff the rubber band is: the device's feel.
constexpr CGFloat kRubberBand = 0.55;

// `overshoot` points past an end, as the rubber band shows it within `dimension`.
CGFloat rubberBanded(CGFloat overshoot, CGFloat dimension) {
    if (!(dimension > 0)) return 0;
    return (1 - 1 / (overshoot * kRubberBand / dimension + 1)) * dimension;
}

CGFloat draggedAxis(CGFloat value, CGFloat maximum, CGFloat dimension, bool bounces) {
    if (!bounces) return std::clamp<CGFloat>(value, 0, maximum);
    if (value < 0) return -rubberBanded(-value, dimension);
    if (value > maximum) return maximum + rubberBanded(value - maximum, dimension);
    return value;
}

// The page the offset settles on, along one axis; `velocity` is the content's (the finger's
// reversed).
CGFloat pagedAxis(CGFloat start, CGFloat offset, CGFloat velocity, CGFloat page,
                  CGFloat maximum) {
    if (!(page > 0)) return std::clamp<CGFloat>(offset, 0, maximum);
    const CGFloat startPage = std::round(start / page);
    CGFloat target = std::round(offset / page);
    if (velocity >= UIScrollView::kPagingVelocity)
        target = std::ceil(offset / page - 1e-9);
    else if (velocity <= -UIScrollView::kPagingVelocity)
        target = std::floor(offset / page + 1e-9);
    target = std::clamp<CGFloat>(target, startPage - 1, startPage + 1);
    return std::clamp<CGFloat>(target * page, 0, maximum);
}

// Fast at first, slowing to rest: the deceleration's curve.
double easeOut(double t) {
    const double u = 1 - std::clamp(t, 0.0, 1.0);
    return 1 - u * u * u;
}

} // namespace

UIScrollView::UIScrollView() = default;
UIScrollView::~UIScrollView() {
    if (_settle) _settle->invalidate();
}

UIScrollView* UIScrollView::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return nullptr;
    setClipsToBounds(true);
    _pan = UIScrollViewPanGestureRecognizer::alloc();
    _pan->initWithTarget_action(this, SELECTOR("handlePan:"));
    addGestureRecognizer(_pan.get());
    return this;
}

UIScrollView* UIScrollView::init() {
    return static_cast<UIScrollView*>(
        objc_msgSend<UIView*>(this, SELECTOR("initWithFrame:"), CGRectZero));
}

UIPanGestureRecognizer* UIScrollView::panGestureRecognizer() const {
    return _pan.get();
}

CGPoint UIScrollView::maximumContentOffset() const {
    const CGSize b = bounds().size;
    return {std::max<CGFloat>(0, _contentSize.width - b.width),
            std::max<CGFloat>(0, _contentSize.height - b.height)};
}

bool UIScrollView::canScrollHorizontally() const {
    return _scrollEnabled &&
           (maximumContentOffset().x > 0 || (_bounces && _alwaysBounceHorizontal));
}

bool UIScrollView::canScrollVertically() const {
    return _scrollEnabled && (maximumContentOffset().y > 0 || (_bounces && _alwaysBounceVertical));
}

void UIScrollView::applyOffset(CGPoint offset) {
    CGRect b = bounds();
    if (b.origin == offset) return;
    b.origin = offset;
    setBounds(b);
    // A scroll view lays out on every scroll, as on the device.
    setNeedsLayout();
}

void UIScrollView::setContentOffset(CGPoint offset) {
    stopSettling();
    applyOffset(offset);
}

void UIScrollView::setContentOffset_animated(CGPoint offset, bool animated) {
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    settleTo(offset, kSettleDuration);
}

bool UIScrollView::isDecelerating() const {
    return _settle && _settle->isAdded();
}

void UIScrollView::stopSettling() {
    if (!_settle) return;
    // Let go after the call: invalidate may drop the frame loop's reference.
    Ref<CADisplayLink> settle = std::move(_settle);
    settle->invalidate();
}

void UIScrollView::settleTo(CGPoint target, double duration) {
    stopSettling();
    const CGPoint from = contentOffset();
    if (from == target) return;
    const double start = CACurrentMediaTime();
    Weak<UIScrollView> weakSelf(this);
    _settle = CADisplayLink::displayLinkWithHandler([=](CADisplayLink* link) {
        Ref<UIScrollView> self(weakSelf.get());
        if (!self) {
            link->invalidate();
            return;
        }
        const double t = duration > 0 ? (link->timestamp() - start) / duration : 1;
        if (t >= 1) {
            self->applyOffset(target);
            self->stopSettling();
            return;
        }
        const double k = easeOut(t);
        self->applyOffset({from.x + (target.x - from.x) * k, from.y + (target.y - from.y) * k});
    });
    _settle->addToRunLoop();
}

CGPoint UIScrollView::draggedOffset(CGPoint start, CGPoint translation) const {
    const CGPoint maximum = maximumContentOffset();
    const CGSize b = bounds().size;
    CGPoint out = start;
    if (canScrollHorizontally())
        out.x = draggedAxis(start.x - translation.x, maximum.x, b.width, _bounces);
    if (canScrollVertically())
        out.y = draggedAxis(start.y - translation.y, maximum.y, b.height, _bounces);
    return out;
}

CGPoint UIScrollView::restingOffset(CGPoint start, CGPoint offset, CGPoint velocity) const {
    const CGPoint maximum = maximumContentOffset();
    if (!_pagingEnabled) {
        return {std::clamp<CGFloat>(offset.x, 0, maximum.x),
                std::clamp<CGFloat>(offset.y, 0, maximum.y)};
    }
    const CGSize b = bounds().size;
    return {pagedAxis(start.x, offset.x, -velocity.x, b.width, maximum.x),
            pagedAxis(start.y, offset.y, -velocity.y, b.height, maximum.y)};
}

void UIScrollView::handlePan(UIPanGestureRecognizer* pan) {
    Ref<UIScrollView> protector(this);
    switch (pan->state()) {
    case UIGestureRecognizerStateBegan:
        stopSettling();
        _dragging = true;
        _dragStart = contentOffset();
        [[fallthrough]];
    case UIGestureRecognizerStateChanged:
        // The window's frame of reference: the scroll view's own moves with its offset.
        applyOffset(draggedOffset(_dragStart, pan->translationInView(superview())));
        break;
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled: {
        _dragging = false;
        const CGPoint velocity = pan->state() == UIGestureRecognizerStateEnded
                                     ? pan->velocityInView(superview())
                                     : CGPoint{0, 0};
        settleTo(restingOffset(_dragStart, contentOffset(), velocity), kSettleDuration);
        break;
    }
    default:
        break;
    }
}
