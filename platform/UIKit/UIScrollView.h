// UIScrollView: a view whose content is larger than itself and moves under it.
//
// As on the device the content offset is the bounds origin: subviews keep their frames in
// content coordinates and appear shifted by -contentOffset. Auto Layout between the scroll view
// and its subviews relates to the content, not to the visible area. Clips to bounds by default.
// Scrolling by touch and paging come with touch delivery; here they are plain properties. Main
// thread only.
#pragma once

#include <UIKit/UIView.h>

class UIScrollView : public UIView {
    OBJC_CLASS_WITH_INIT(UIScrollView, UIView)

    UIScrollView* initWithFrame(CGRect frame) override;
    UIScrollView* init();

    CGSize contentSize() const { return _contentSize; }
    void setContentSize(CGSize size) { _contentSize = size; }
    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(CGPoint offset);
    // Without animation for now: the offset is set at once.
    void setContentOffset_animated(CGPoint offset, bool animated);

    bool pagingEnabled() const { return _pagingEnabled; }
    bool isPagingEnabled() const { return _pagingEnabled; }
    void setPagingEnabled(bool enabled) { _pagingEnabled = enabled; }
    bool scrollEnabled() const { return _scrollEnabled; }
    bool isScrollEnabled() const { return _scrollEnabled; }
    void setScrollEnabled(bool enabled) { _scrollEnabled = enabled; }
    bool bounces() const { return _bounces; }
    void setBounces(bool bounces) { _bounces = bounces; }
    bool showsHorizontalScrollIndicator() const { return _showsHorizontal; }
    void setShowsHorizontalScrollIndicator(bool shows) { _showsHorizontal = shows; }
    bool showsVerticalScrollIndicator() const { return _showsVertical; }
    void setShowsVerticalScrollIndicator(bool shows) { _showsVertical = shows; }

private:
    CGSize _contentSize;
    bool _pagingEnabled = false;
    bool _scrollEnabled = true;
    bool _bounces = true;
    bool _showsHorizontal = true;
    bool _showsVertical = true;
};
