/*
 * Scrolls by moving the bounds origin, for a finger, an animation or a coast, and tells the
 * delegate. handlePan sends a drag through draggedOffset to applyOffset, the one place here that
 * changes the offset; on lift endDragging picks a resting place, lets the delegate move it and
 * starts settleTo or decelerate. Both give a step function to runMotion, which calls it on a
 * display link until it returns true, and endMotion then reports the end. _motion and _settle
 * describe the single running motion; stopSettling clears both and must come before a new motion
 * starts.
 */
#include <UIKit/UIScrollView.h>

#include <QuartzCore/CADisplayLink.h>
#include <QuartzCore/CAMediaTiming.h>
#include <UIKit/UIScrollViewPanGestureRecognizer.h>
#include <objc/message.h>

#include <algorithm>
#include <cmath>

OBJC_IMPLEMENT_WITH_METHODS(UIScrollView)

void UIScrollView::objcMethods(Class cls) {
    // The name must match the selector given to the pan in initWithFrame, or its action finds no
    // method.
    objc::addMethod<&UIScrollView::handlePan>(cls, "handlePan:");
}

namespace {

// How stiff the rubber band is: the device's feel.
constexpr CGFloat kRubberBand = 0.55;

// `overshoot` points past an end, as the rubber band shows it within `dimension`.
CGFloat rubberBanded(CGFloat overshoot, CGFloat dimension) {
    // A view without size shows no stretch, and the division is avoided. In 800 points an
    // overshoot of 100 gives 100 * 0.55 / 800 = 0.069 and shows as about 51 points; the larger the
    // overshoot, the nearer the result comes to the dimension.
    if (!(dimension > 0)) return 0;
    return (1 - 1 / (overshoot * kRubberBand / dimension + 1)) * dimension;
}

// `value` is where the finger alone would put the offset. Only the part beyond an end is banded,
// so the content does not jump as it crosses the end.
CGFloat draggedAxis(CGFloat value, CGFloat maximum, CGFloat dimension, bool bounces) {
    if (!bounces) return std::clamp<CGFloat>(value, 0, maximum);
    if (value < 0) return -rubberBanded(-value, dimension);
    if (value > maximum) return maximum + rubberBanded(value - maximum, dimension);
    return value;
}

// The finger's offset that the band stretched to `shown` past an end; the inverse of
// rubberBanded, for a band short of the whole dimension.
CGFloat unbanded(CGFloat shown, CGFloat dimension) {
    if (!(dimension > 0) || !(shown > 0)) return 0;
    // The cap keeps dimension - b above zero. In 800 points, a band showing 51.5 comes from about
    // 100 points of finger travel.
    const CGFloat b = std::min<CGFloat>(shown, 0.99 * dimension);
    return dimension / kRubberBand * (b / (dimension - b));
}

CGFloat unbandedAxis(CGFloat value, CGFloat maximum, CGFloat dimension) {
    if (value < 0) return -unbanded(-value, dimension);
    if (value > maximum) return maximum + unbanded(value - maximum, dimension);
    return value;
}

// The page the offset settles on, along one axis; `velocity` is the content's (the finger's
// reversed).
CGFloat pagedAxis(CGFloat start, CGFloat offset, CGFloat velocity, CGFloat page, CGFloat maximum) {
    // A page of no size would divide by zero, so the offset is only kept in range.
    if (!(page > 0)) return std::clamp<CGFloat>(offset, 0, maximum);
    const CGFloat startPage = std::round(start / page);
    CGFloat target = std::round(offset / page);
    // With pages of 390, a lift at 500 is at page 1.28: slowly it rounds to page 1, but a fast
    // forward flick takes ceil, page 2 (780). The 1e-9 keeps an offset that is off its page only
    // by a rounding error from going on to the next.
    if (velocity >= UIScrollView::kPagingVelocity)
        target = std::ceil(offset / page - 1e-9);
    else if (velocity <= -UIScrollView::kPagingVelocity)
        target = std::floor(offset / page + 1e-9);
    // However far the drag went, it moves one page at most. The clamp after it can end between
    // pages when the content is not a whole number of them: with a maximum of 500, page 2 at 780
    // becomes 500.
    target = std::clamp<CGFloat>(target, startPage - 1, startPage + 1);
    return std::clamp<CGFloat>(target * page, 0, maximum);
}

// Fast at first, slowing to rest: the deceleration's curve.
double easeOut(double t) {
    // Half the time gives u = 0.5 and 1 - 0.125 = 0.875 of the way. The clamp holds the content at
    // its start when a frame's timestamp is earlier than the motion's.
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
    // Sent as a message so that a subclass's own initWithFrame: runs for a plain init too.
    return static_cast<UIScrollView*>(
        objc_msgSend<UIView*>(this, SELECTOR("initWithFrame:"), CGRectZero));
}

UIPanGestureRecognizer* UIScrollView::panGestureRecognizer() const {
    return _pan.get();
}

CGPoint UIScrollView::maximumContentOffset() const {
    const CGSize b = bounds().size;
    // Never below 0, because std::clamp(value, 0, maximum) needs its bounds in order: content 300
    // wide in a view of 390 gives 0, not -90.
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

void UIScrollView::tellDelegate(SEL sel) {
    // The strong reference keeps the delegate alive through the call.
    Ref<NSObject> delegate = _delegate.get();
    if (delegate && delegate->respondsToSelector(sel)) objc_msgSend(delegate.get(), sel, this);
}

void UIScrollView::applyOffset(CGPoint offset) {
    CGRect b = bounds();
    // An unchanged offset causes no layout and no message, which also ends the recursion when
    // scrollViewDidScroll: sets the same offset again.
    if (b.origin == offset) return;
    b.origin = offset;
    setBounds(b);
    // A scroll view lays out on every scroll, as on the device.
    setNeedsLayout();
    // Sent after the bounds change, so the delegate reads the new contentOffset().
    tellDelegate(SELECTOR("scrollViewDidScroll:"));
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
    settleTo(offset, kSettleDuration, Motion::Animation);
}

bool UIScrollView::isDecelerating() const {
    return _settle && _settle->isAdded();
}

void UIScrollView::stopSettling() {
    _motion = Motion::None;
    if (!_settle) return;
    // Let go after the call: invalidate may drop the frame loop's reference.
    Ref<CADisplayLink> settle = std::move(_settle);
    settle->invalidate();
}

void UIScrollView::catchMotion() {
    // Must be read before stopSettling, which resets _motion.
    _caughtMotion = _motion != Motion::None;
    stopSettling();
}

void UIScrollView::runMotion(Motion kind, std::function<bool(double now)> step) {
    // Weak, because the scroll view owns the link and the link its handler: a strong capture would
    // make a cycle. The Ref taken inside holds the scroll view for one frame, which lets the step
    // functions use a plain pointer.
    Weak<UIScrollView> weakSelf(this);
    _settle = CADisplayLink::displayLinkWithHandler([weakSelf, step](CADisplayLink* link) {
        Ref<UIScrollView> self(weakSelf.get());
        if (!self) {
            link->invalidate();
            return;
        }
        // A delegate told of the scroll may have stopped this motion or started another.
        if (step(link->timestamp()) && self->_settle.get() == link) self->endMotion();
    });
    _motion = kind;
    _settle->addToRunLoop();
}

void UIScrollView::endMotion() {
    // Kept first because stopSettling clears it. The delegate is told last, so a new motion it
    // starts is not stopped here.
    const Motion kind = _motion;
    stopSettling();
    if (kind == Motion::Deceleration) tellDelegate(SELECTOR("scrollViewDidEndDecelerating:"));
    if (kind == Motion::Animation) tellDelegate(SELECTOR("scrollViewDidEndScrollingAnimation:"));
}

void UIScrollView::settleTo(CGPoint target, double duration, Motion kind) {
    stopSettling();
    const CGPoint from = contentOffset();
    // _motion stays None here, which endDragging reads as no deceleration, and no end is reported.
    if (from == target) return;
    const double start = CACurrentMediaTime();
    UIScrollView* self = this; // the link's handler holds it while it runs
    runMotion(kind, [=](double now) {
        const double t = duration > 0 ? (now - start) / duration : 1;
        // The last frame applies the target itself, free of rounding; a duration of 0 arrives on
        // the first frame.
        if (t >= 1) {
            self->applyOffset(target);
            return true;
        }
        const double k = easeOut(t);
        self->applyOffset({from.x + (target.x - from.x) * k, from.y + (target.y - from.y) * k});
        return false;
    });
}

void UIScrollView::decelerate(CGPoint velocity, std::optional<CGPoint> target) {
    stopSettling();
    struct Axis {
        bool moves;
        uikit::ScrollMomentum momentum;
    };
    const CGPoint offset = contentOffset();
    const CGPoint maximum = maximumContentOffset();
    auto axis = [&](bool moves, CGFloat at, CGFloat v, CGFloat max, std::optional<CGFloat> to) {
        // Aimed at another resting place: the same coast, at the speed that ends there.
        if (moves && to && at >= 0 && at <= max)
            v = uikit::ScrollMomentum::velocityToReach(at, *to, _decelerationRate);
        Axis a{moves, uikit::ScrollMomentum(at, moves ? v : 0, _decelerationRate, _bounces)};
        // A step of no time gives the momentum the content's end before isAtRest() below decides
        // whether a motion is needed.
        a.momentum.advance(0, max);
        return a;
    };
    Axis x = axis(canScrollHorizontally(), offset.x, velocity.x, maximum.x,
                  target ? std::optional<CGFloat>(target->x) : std::nullopt);
    Axis y = axis(canScrollVertically(), offset.y, velocity.y, maximum.y,
                  target ? std::optional<CGFloat>(target->y) : std::nullopt);
    auto shown = [](const Axis& a, CGFloat current) {
        return a.moves ? a.momentum.offset() : current;
    };
    if (x.momentum.isAtRest() && y.momentum.isAtRest()) {
        applyOffset({shown(x, offset.x), shown(y, offset.y)});
        return;
    }
    double last = CACurrentMediaTime();
    UIScrollView* self = this; // the link's handler holds it while it runs
    // The closure is mutable because it carries x, y and `last` from frame to frame. Each step
    // covers the time since the previous one, so a late frame moves the content by more instead of
    // slowing it.
    runMotion(Motion::Deceleration, [=](double now) mutable {
        const double step = now - last;
        last = now;
        // Read again on each frame, since the content or the bounds may change size during the
        // coast.
        const CGPoint max = self->maximumContentOffset();
        const CGPoint current = self->contentOffset();
        x.momentum.advance(step, max.x);
        y.momentum.advance(step, max.y);
        self->applyOffset({shown(x, current.x), shown(y, current.y)});
        return x.momentum.isAtRest() && y.momentum.isAtRest();
    });
}

void UIScrollView::settleAfterTouch() {
    // A motion started by endDragging must run on undisturbed; this is for a touch that caught the
    // content and lifted without a drag.
    if (_dragging || _motion != Motion::None) return;
    const CGPoint offset = contentOffset();
    // The offset given as its own start, with no velocity, picks the nearest page; settleTo does
    // nothing if the content is already there.
    if (_pagingEnabled)
        settleTo(restingOffset(offset, offset, {0, 0}), kSettleDuration, Motion::Deceleration);
    else
        decelerate({0, 0}, std::nullopt);
}

CGPoint UIScrollView::unbandedOffset(CGPoint offset) const {
    if (!_bounces) return offset;
    const CGPoint maximum = maximumContentOffset();
    const CGSize b = bounds().size;
    return {unbandedAxis(offset.x, maximum.x, b.width),
            unbandedAxis(offset.y, maximum.y, b.height)};
}

CGPoint UIScrollView::draggedOffset(CGPoint start, CGPoint translation) const {
    const CGPoint maximum = maximumContentOffset();
    const CGSize b = bounds().size;
    // An axis that cannot scroll keeps its start. From offset 100 in a view 800 tall, a finger
    // moving down 150 gives -50, which the band shows as about -26.6.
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
        // The finger's velocity, reversed: the content's.
        auto coasted = [&](bool moves, CGFloat at, CGFloat v, CGFloat max) {
            const CGFloat end =
                moves ? uikit::ScrollMomentum::projectedOffset(at, -v, _decelerationRate) : at;
            return std::clamp<CGFloat>(end, 0, max);
        };
        return {coasted(canScrollHorizontally(), offset.x, velocity.x, maximum.x),
                coasted(canScrollVertically(), offset.y, velocity.y, maximum.y)};
    }
    const CGSize b = bounds().size;
    // Both axes are paged; one whose content fits has a maximum of 0 and so rests at 0.
    return {pagedAxis(start.x, offset.x, -velocity.x, b.width, maximum.x),
            pagedAxis(start.y, offset.y, -velocity.y, b.height, maximum.y)};
}

void UIScrollView::endDragging(UIPanGestureRecognizer* pan, bool cancelled) {
    _dragging = false;
    // A cancelled drag counts as no flick: the content settles from where it is.
    CGPoint velocity = cancelled ? CGPoint{0, 0} : pan->velocityInView(superview());
    if (!canScrollHorizontally() || !std::isfinite(velocity.x)) velocity.x = 0;
    if (!canScrollVertically() || !std::isfinite(velocity.y)) velocity.y = 0;
    const CGPoint offset = contentOffset();
    const CGPoint natural = restingOffset(_dragStart, offset, velocity);
    CGPoint target = natural;
    Ref<NSObject> delegate = _delegate.get();
    SEL willEnd = SELECTOR("scrollViewWillEndDragging:withVelocity:targetContentOffset:");
    if (delegate && delegate->respondsToSelector(willEnd)) {
        // The device gives the content's velocity, in points per millisecond.
        objc_msgSend(delegate.get(), willEnd, this, CGPoint{-velocity.x / 1000, -velocity.y / 1000},
                     &target);
        // Read after the call, as the delegate may have changed the content size. A NaN would pass
        // through std::clamp, so a coordinate that is not finite falls back to the natural one.
        const CGPoint maximum = maximumContentOffset();
        target = {std::isfinite(target.x) ? std::clamp<CGFloat>(target.x, 0, maximum.x) : natural.x,
                  std::isfinite(target.y) ? std::clamp<CGFloat>(target.y, 0, maximum.y)
                                          : natural.y};
    }
    // An unchanged target is passed on as none, so the flick keeps its own speed and can run past
    // an end and bounce. Aiming at the clamped point would slow it to stop exactly there.
    if (_pagingEnabled)
        settleTo(target, kSettleDuration, Motion::Deceleration);
    else
        decelerate({-velocity.x, -velocity.y},
                   target == natural ? std::nullopt : std::optional<CGPoint>(target));
    // The motion, if one is needed, has started by now. _motion is checked again below because the
    // delegate may stop it when told the drag ended, for example by setting the offset.
    const bool willDecelerate = _motion != Motion::None;
    if (delegate &&
        delegate->respondsToSelector(SELECTOR("scrollViewDidEndDragging:willDecelerate:")))
        objc_msgSend(delegate.get(), SELECTOR("scrollViewDidEndDragging:willDecelerate:"), this,
                     willDecelerate);
    if (willDecelerate && _motion != Motion::None)
        tellDelegate(SELECTOR("scrollViewWillBeginDecelerating:"));
}

void UIScrollView::handlePan(UIPanGestureRecognizer* pan) {
    // A delegate called during the drag may release the last other reference to the scroll view.
    Ref<UIScrollView> protector(this);
    switch (pan->state()) {
    case UIGestureRecognizerStateBegan:
        // Stopped first, or the next frame would move the offset against the finger.
        stopSettling();
        _dragging = true;
        // Content caught past an end is picked up as the band shows it.
        _dragStart = unbandedOffset(contentOffset());
        tellDelegate(SELECTOR("scrollViewWillBeginDragging:"));
        // Falls through so that any translation the pan already has is applied at once.
        [[fallthrough]];
    case UIGestureRecognizerStateChanged:
        // The window's frame of reference: the scroll view's own moves with its offset.
        applyOffset(draggedOffset(_dragStart, pan->translationInView(superview())));
        break;
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled:
        endDragging(pan, pan->state() == UIGestureRecognizerStateCancelled);
        break;
    default:
        break;
    }
}
