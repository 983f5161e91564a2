// The framework's layout methods: the category it adds to UIView. C++ cannot add members to
// UIView, so the category's methods are members of ZVLayout, a handle on the receiver:
//     ZVLayout(disc).size(CGSizeMake(90, 90));
//     ZVLayout(disc).top_padding(self->topAnchor(), 0);
//     ZVLayout(toggle).fill();
// Send them once the receiver has a superview. Each turns the receiver's autoresizing-mask
// translation off and activates its constraints (required priority); the padded ones make that
// edge equal the anchor plus the padding, so a negative padding moves a trailing or bottom edge
// inwards. A nil receiver or anchor does nothing.
#pragma once

#include <UIKit/NSLayoutDimension.h>
#include <UIKit/NSLayoutXAxisAnchor.h>
#include <UIKit/NSLayoutYAxisAnchor.h>
#include <UIKit/UIView.h>

class ZVLayout {
public:
    explicit ZVLayout(UIView* view) : _view(view) {}

    void size(CGSize size); // width and height
    void top_padding(NSLayoutYAxisAnchor* anchor, CGFloat padding);
    void bottom_padding(NSLayoutYAxisAnchor* anchor, CGFloat padding);
    void leading_padding(NSLayoutXAxisAnchor* anchor, CGFloat padding);
    void trailing_padding(NSLayoutXAxisAnchor* anchor, CGFloat padding);
    void x(NSLayoutXAxisAnchor* anchor);                      // centre X on it
    void y(NSLayoutYAxisAnchor* anchor);                      // centre Y on it
    void x_y(NSLayoutXAxisAnchor* x, NSLayoutYAxisAnchor* y); // both centres
    void fill();                                              // all edges = superview's

private:
    void activate(NSLayoutConstraint* constraint);
    UIView* _view;
};
