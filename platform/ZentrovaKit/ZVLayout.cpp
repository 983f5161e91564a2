/*
 * Turns short calls into active Auto Layout constraints on one view. The constraining methods
 * first switch off the view's autoresizing mask translation, since constraints made from the mask
 * would conflict with theirs. A null view or anchor makes a call do nothing. Calls add up: none
 * replaces an earlier constraint, so setting the same edge twice with different values conflicts.
 */
#include <ZentrovaKit/ZVLayout.h>

#include <UIKit/NSLayoutConstraint.h>

void ZVLayout::activate(NSLayoutConstraint* constraint) {
    if (constraint) constraint->setActive(true);
}

void ZVLayout::size(CGSize size) {
    if (!_view) return;
    _view->setTranslatesAutoresizingMaskIntoConstraints(false);
    activate(_view->widthAnchor()->constraintEqualToConstant(size.width));
    activate(_view->heightAnchor()->constraintEqualToConstant(size.height));
}

void ZVLayout::top_padding(NSLayoutYAxisAnchor* anchor, CGFloat padding) {
    if (!_view || !anchor) return;
    _view->setTranslatesAutoresizingMaskIntoConstraints(false);
    activate(_view->topAnchor()->constraintEqualToAnchor_constant(anchor, padding));
}

// The padding is added to an anchor whose axis grows downwards, so a positive value ends the view
// below the anchor and an inset from a container's bottom needs a negative one.
void ZVLayout::bottom_padding(NSLayoutYAxisAnchor* anchor, CGFloat padding) {
    if (!_view || !anchor) return;
    _view->setTranslatesAutoresizingMaskIntoConstraints(false);
    activate(_view->bottomAnchor()->constraintEqualToAnchor_constant(anchor, padding));
}

void ZVLayout::leading_padding(NSLayoutXAxisAnchor* anchor, CGFloat padding) {
    if (!_view || !anchor) return;
    _view->setTranslatesAutoresizingMaskIntoConstraints(false);
    activate(_view->leadingAnchor()->constraintEqualToAnchor_constant(anchor, padding));
}

void ZVLayout::trailing_padding(NSLayoutXAxisAnchor* anchor, CGFloat padding) {
    if (!_view || !anchor) return;
    _view->setTranslatesAutoresizingMaskIntoConstraints(false);
    activate(_view->trailingAnchor()->constraintEqualToAnchor_constant(anchor, padding));
}

void ZVLayout::x(NSLayoutXAxisAnchor* anchor) {
    if (!_view || !anchor) return;
    _view->setTranslatesAutoresizingMaskIntoConstraints(false);
    activate(_view->centerXAnchor()->constraintEqualToAnchor(anchor));
}

void ZVLayout::y(NSLayoutYAxisAnchor* anchor) {
    if (!_view || !anchor) return;
    _view->setTranslatesAutoresizingMaskIntoConstraints(false);
    activate(_view->centerYAnchor()->constraintEqualToAnchor(anchor));
}

// The parameters hide the methods of the same names, hence the explicit `this`.
void ZVLayout::x_y(NSLayoutXAxisAnchor* x, NSLayoutYAxisAnchor* y) {
    this->x(x);
    this->y(y);
}

// Pins all four edges to the superview, so the view must be added first; without a superview
// nothing happens.
void ZVLayout::fill() {
    if (!_view) return;
    UIView* superview = _view->superview();
    if (!superview) return;
    leading_padding(superview->leadingAnchor(), 0);
    trailing_padding(superview->trailingAnchor(), 0);
    top_padding(superview->topAnchor(), 0);
    bottom_padding(superview->bottomAnchor(), 0);
}
