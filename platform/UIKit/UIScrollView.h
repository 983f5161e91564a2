// UIScrollView: a view whose content is larger than itself and moves under it.
//
// As on the device the content offset is the bounds origin: subviews keep their frames in
// content coordinates and appear shifted by -contentOffset. Auto Layout between the scroll view
// and its subviews relates to the content, not to the visible area. Clips to bounds by default.
//
// Scrolling by touch: the scroll view's own pan (panGestureRecognizer(), added to it) moves the
// offset with the finger. Past the ends of the content the offset follows the finger by less and
// less (a rubber band) when `bounces`, else stops at the end. When the finger lifts, the offset
// settles, animated frame by frame on the clock (a CADisplayLink; decelerating(), kSettleDuration):
// with paging, to a page (a bounds-sized step): the next one in the flick's direction when the
// finger left faster than kPagingVelocity, else the nearest, never more than one page from where
// the drag began; without paging the content stays where it was left (no momentum), and only an
// offset past the ends springs back to them. Every change of the offset lays the scroll view out
// again, as on the device. Main thread only.
#pragma once

#include <UIKit/UIView.h>
#include <objc/Ref.h>
#include <objc/Weak.h>

class CADisplayLink;
class UIPanGestureRecognizer;
class UIScrollViewPanGestureRecognizer;

class UIScrollView : public UIView {
    OBJC_CLASS_WITH_INIT(UIScrollView, UIView)

    // Points per second: a lift at least this fast pages in its direction.
    static constexpr CGFloat kPagingVelocity = 300;
    static constexpr double kSettleDuration = 0.35;

    UIScrollView();
    ~UIScrollView() override;

    UIScrollView* initWithFrame(CGRect frame) override;
    UIScrollView* init();

    CGSize contentSize() const { return _contentSize; }
    void setContentSize(CGSize size) { _contentSize = size; }
    CGPoint contentOffset() const { return bounds().origin; }
    // Sets the offset at once (stopping a settle in progress).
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
    // Whether a drag along the axis moves the content.
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

    UIPanGestureRecognizer* panGestureRecognizer() const;
    // A finger is dragging the content.
    bool isDragging() const { return _dragging; }
    // The offset is settling after a drag or an animated setContentOffset.
    bool isDecelerating() const;
    // Leaves the offset where it is now.
    void stopSettling();
    // Registered as "handlePan:": the pan's action.
    void handlePan(UIPanGestureRecognizer* pan);

    // Where a drag that began at `start` puts the offset after the finger moved by
    // `translation`: start minus the translation; past the ends of the content rubber-banded
    // when bouncing, else kept at them.
    CGPoint draggedOffset(CGPoint start, CGPoint translation) const;
    // Where the offset settles when the finger lifts at `offset` moving at `velocity` (points per
    // second of the finger) after a drag that began at `start` (see above).
    CGPoint restingOffset(CGPoint start, CGPoint offset, CGPoint velocity) const;
    // The largest offset that shows content: contentSize minus the bounds, at least 0.
    CGPoint maximumContentOffset() const;
    bool showsHorizontalScrollIndicator() const { return _showsHorizontal; }
    void setShowsHorizontalScrollIndicator(bool shows) { _showsHorizontal = shows; }
    bool showsVerticalScrollIndicator() const { return _showsVertical; }
    void setShowsVerticalScrollIndicator(bool shows) { _showsVertical = shows; }

private:
    void settleTo(CGPoint target, double duration);
    void applyOffset(CGPoint offset);

    Ref<UIScrollViewPanGestureRecognizer> _pan;
    Ref<CADisplayLink> _settle;
    CGPoint _dragStart;
    bool _dragging = false;
    bool _alwaysBounceHorizontal = false;
    bool _alwaysBounceVertical = false;
    CGSize _contentSize;
    bool _pagingEnabled = false;
    bool _scrollEnabled = true;
    bool _bounces = true;
    bool _showsHorizontal = true;
    bool _showsVertical = true;
};
