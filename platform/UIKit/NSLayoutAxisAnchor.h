// NSLayoutAxisAnchor<Axis>: the constraint factory of a position anchor, typed by its axis, so
// that a horizontal position can only be tied to a horizontal one. NSLayoutXAxisAnchor and
// NSLayoutYAxisAnchor are its two instances; the runtime sees them as subclasses of
// NSLayoutAnchor. Main thread only.
#pragma once

#include <UIKit/NSLayoutAnchor.h>

template <class Axis>
class NSLayoutAxisAnchor : public NSLayoutAnchor {
public:
    Ref<NSLayoutConstraint> constraintEqualToAnchor(Axis* anchor) const {
        return constraintTo(anchor, NSLayoutRelationEqual, 1, 0);
    }
    Ref<NSLayoutConstraint> constraintEqualToAnchor_constant(Axis* anchor, CGFloat c) const {
        return constraintTo(anchor, NSLayoutRelationEqual, 1, c);
    }
    Ref<NSLayoutConstraint> constraintGreaterThanOrEqualToAnchor(Axis* anchor) const {
        return constraintTo(anchor, NSLayoutRelationGreaterThanOrEqual, 1, 0);
    }
    Ref<NSLayoutConstraint> constraintGreaterThanOrEqualToAnchor_constant(Axis* anchor,
                                                                          CGFloat c) const {
        return constraintTo(anchor, NSLayoutRelationGreaterThanOrEqual, 1, c);
    }
    Ref<NSLayoutConstraint> constraintLessThanOrEqualToAnchor(Axis* anchor) const {
        return constraintTo(anchor, NSLayoutRelationLessThanOrEqual, 1, 0);
    }
    Ref<NSLayoutConstraint> constraintLessThanOrEqualToAnchor_constant(Axis* anchor,
                                                                       CGFloat c) const {
        return constraintTo(anchor, NSLayoutRelationLessThanOrEqual, 1, c);
    }
};
