// UIScrollView: a view whose content is larger than itself and moves under it.
//
// As on the device the content offset is the bounds origin: subviews keep their frames in
// content coordinates and appear shifted by -contentOffset. Auto Layout between the scroll view
// and its subviews relates to the content, not to the visible area. Clips to bounds by default.
//
// Scrolling by touch: the scroll view's own pan (panGestureRecognizer(), added to it) moves the
// offset with the finger. Past the ends of the content the offset follows the finger by less and
// less (a rubber band) when `bounces`, else stops at the end. When the finger lifts, the content
// moves on by itself, frame by frame on the clock (a CADisplayLink; isDecelerating()):
//   with paging   it settles on a page (a bounds-sized step) over kSettleDuration: the next one in
//                 the flick's direction when the finger left faster than kPagingVelocity, else
//                 the nearest, never more than one page from where the drag began;
//   without       it keeps the finger's velocity and slows by decelerationRate per millisecond
//                 (uikit::ScrollMomentum): a flick carries it further than the finger went. An
//                 end reached on the way, or an offset past an end where the finger left it,
//                 springs back to that end (with bounces; without, the end stops it).
// A finger that goes down on moving content stops it where it is (its touch selects nothing in a
// table: touchCaughtMotion()); lifted without dragging, it lets content caught past an end or
// between pages settle. Every change of the offset lays the scroll view out again, as on the
// device.
//
// The delegate (weak; a table's delegate is the same object) is told through objc_msgSend, each
// selector only when it responds to it:
//   "scrollViewDidScroll:"                     void (UIScrollView*)  every change of the offset
//   "scrollViewWillBeginDragging:"             void (UIScrollView*)  the pan began
//   "scrollViewWillEndDragging:withVelocity:targetContentOffset:"
//                                              void (UIScrollView*, CGPoint, CGPoint*)  on lift:
//                                              the content's velocity in points per millisecond
//                                              and where it will come to rest inside the content;
//                                              the delegate may move that point, and the content
//                                              then comes to rest there instead (clamped to the
//                                              content; let go past an end it still springs back
//                                              to the end first)
//   "scrollViewDidEndDragging:willDecelerate:" void (UIScrollView*, bool)
//   "scrollViewWillBeginDecelerating:"         void (UIScrollView*)
//   "scrollViewDidEndDecelerating:"            void (UIScrollView*)  the motion after a drag came
//                                              to rest by itself (not when a finger stopped it)
//   "scrollViewDidEndScrollingAnimation:"      void (UIScrollView*)  setContentOffset:animated:
//                                              arrived. Main thread only.
#pragma once

#include <UIKit/ScrollMomentum.h>
#include <UIKit/UIView.h>
#include <objc/Ref.h>
#include <objc/Weak.h>

#include <functional>
#include <optional>

class CADisplayLink;
class UIPanGestureRecognizer;
class UIScrollViewPanGestureRecognizer;

// The share of its velocity that coasting content keeps each millisecond.
using UIScrollViewDecelerationRate = CGFloat;
inline constexpr UIScrollViewDecelerationRate UIScrollViewDecelerationRateNormal = 0.998;
inline constexpr UIScrollViewDecelerationRate UIScrollViewDecelerationRateFast = 0.99;

class UIScrollView : public UIView {
    OBJC_CLASS_WITH_INIT(UIScrollView, UIView)

    // Points per second: a lift at least this fast pages in its direction.
    static constexpr CGFloat kPagingVelocity = 300;
    static constexpr double kSettleDuration = 0.35;

    UIScrollView();
    ~UIScrollView() override;

    UIScrollView* initWithFrame(CGRect frame) override;
    UIScrollView* init();

    // Weak.
    NSObject* delegate() const { return _delegate.get(); }
    virtual void setDelegate(NSObject* delegate) { _delegate = delegate; }

    CGSize contentSize() const { return _contentSize; }
    void setContentSize(CGSize size) { _contentSize = size; }
    CGPoint contentOffset() const { return bounds().origin; }
    // Sets the offset at once (stopping any motion in progress).
    void setContentOffset(CGPoint offset);
    // Animated: the offset moves there over kSettleDuration of the clock.
    void setContentOffset_animated(CGPoint offset, bool animated);

    bool pagingEnabled() const { return _pagingEnabled; }
    bool isPagingEnabled() const { return _pagingEnabled; }
    void setPagingEnabled(bool enabled) { _pagingEnabled = enabled; }
    bool scrollEnabled() const { return _scrollEnabled; }
    bool isScrollEnabled() const { return _scrollEnabled; }
    void setScrollEnabled(bool enabled) { _scrollEnabled = enabled; }
    bool bounces() const { return _bounces; }
    void setBounces(bool bounces) { _bounces = bounces; }
    // With bounces, a drag along the axis rubber-bands even when the content fits.
    bool alwaysBounceHorizontal() const { return _alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool always) { _alwaysBounceHorizontal = always; }
    bool alwaysBounceVertical() const { return _alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool always) { _alwaysBounceVertical = always; }
    // UIScrollViewDecelerationRateNormal by default; kept as given (ScrollMomentum clamps it).
    UIScrollViewDecelerationRate decelerationRate() const { return _decelerationRate; }
    void setDecelerationRate(UIScrollViewDecelerationRate rate) { _decelerationRate = rate; }
    // Whether a drag along the axis moves the content.
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

    UIPanGestureRecognizer* panGestureRecognizer() const;
    // A finger is dragging the content.
    bool isDragging() const { return _dragging; }
    // The content is moving by itself: after a drag, or for an animated setContentOffset.
    bool isDecelerating() const;
    // Leaves the offset where it is now; the delegate hears of no end.
    void stopSettling();
    // Called by the pan when a finger goes down on the scroll view: stops any motion, and
    // remembers whether there was one (touchCaughtMotion) until the next finger goes down.
    void catchMotion();
    // The finger down now stopped moving content: the device gives such a touch no tap.
    bool touchCaughtMotion() const { return _caughtMotion; }
    // Called by the pan after its gesture, whatever became of it: content left past an end (or
    // between pages) and not moving settles from where it is.
    void settleAfterTouch();
    // Registered as "handlePan:": the pan's action.
    void handlePan(UIPanGestureRecognizer* pan);

    // Where a drag that began at `start` puts the offset after the finger moved by
    // `translation`: start minus the translation; past the ends of the content rubber-banded
    // when bouncing, else kept at them. (A drag that begins on content past an end starts from
    // the unstretched offset that shows it there, so the content does not jump.)
    CGPoint draggedOffset(CGPoint start, CGPoint translation) const;
    // Where the offset comes to rest when the finger lifts at `offset` moving at `velocity`
    // (points per second of the finger) after a drag that began at `start`, always inside the
    // content: the page (see above), else where coasting takes it.
    CGPoint restingOffset(CGPoint start, CGPoint offset, CGPoint velocity) const;
    // The largest offset that shows content: contentSize minus the bounds, at least 0.
    CGPoint maximumContentOffset() const;
    bool showsHorizontalScrollIndicator() const { return _showsHorizontal; }
    void setShowsHorizontalScrollIndicator(bool shows) { _showsHorizontal = shows; }
    bool showsVerticalScrollIndicator() const { return _showsVertical; }
    void setShowsVerticalScrollIndicator(bool shows) { _showsVertical = shows; }

private:
    enum class Motion { None, Animation, Deceleration };
    // The offset a stretched band shows, as the finger's unstretched offset.
    CGPoint unbandedOffset(CGPoint offset) const;
    // Eased over `duration` to `target`.
    void settleTo(CGPoint target, double duration, Motion kind);
    // Coasting and bouncing from the offset at `velocity` (the content's, points per second),
    // coming to rest at `target` when it differs from where it would stop by itself.
    void decelerate(CGPoint velocity, std::optional<CGPoint> target);
    void runMotion(Motion kind, std::function<bool(double now)> step);
    void endMotion();
    void applyOffset(CGPoint offset);
    void endDragging(UIPanGestureRecognizer* pan, bool cancelled);
    // Sends `sel` with the scroll view to the delegate when it responds.
    void tellDelegate(SEL sel);

    Ref<UIScrollViewPanGestureRecognizer> _pan;
    Ref<CADisplayLink> _settle;
    Motion _motion = Motion::None;
    Weak<NSObject> _delegate;
    CGPoint _dragStart;
    bool _dragging = false;
    bool _caughtMotion = false;
    bool _alwaysBounceHorizontal = false;
    bool _alwaysBounceVertical = false;
    CGSize _contentSize;
    UIScrollViewDecelerationRate _decelerationRate = UIScrollViewDecelerationRateNormal;
    bool _pagingEnabled = false;
    bool _scrollEnabled = true;
    bool _bounces = true;
    bool _showsHorizontal = true;
    bool _showsVertical = true;
};
