// NSLayoutYAxisAnchor: A vertical position: top, bottom or centre Y.
// Constraints relate it only to anchors of the same kind. Main thread only.
#pragma once

#include <UIKit/NSLayoutAnchor.h>

class NSLayoutYAxisAnchor : public NSLayoutAnchor {
    OBJC_CLASS(NSLayoutYAxisAnchor, NSLayoutAnchor)

    Ref<NSLayoutConstraint> constraintEqualToAnchor(NSLayoutYAxisAnchor* anchor) const {
        return constraintTo(anchor, NSLayoutRelationEqual, 1, 0);
    }
    Ref<NSLayoutConstraint> constraintEqualToAnchor_constant(NSLayoutYAxisAnchor* anchor,
                                                             CGFloat c) const {
        return constraintTo(anchor, NSLayoutRelationEqual, 1, c);
    }
    Ref<NSLayoutConstraint>
    constraintGreaterThanOrEqualToAnchor(NSLayoutYAxisAnchor* anchor) const {
        return constraintTo(anchor, NSLayoutRelationGreaterThanOrEqual, 1, 0);
    }
    Ref<NSLayoutConstraint>
    constraintGreaterThanOrEqualToAnchor_constant(NSLayoutYAxisAnchor* anchor, CGFloat c) const {
        return constraintTo(anchor, NSLayoutRelationGreaterThanOrEqual, 1, c);
    }
    Ref<NSLayoutConstraint> constraintLessThanOrEqualToAnchor(NSLayoutYAxisAnchor* anchor) const {
        return constraintTo(anchor, NSLayoutRelationLessThanOrEqual, 1, 0);
    }
    Ref<NSLayoutConstraint> constraintLessThanOrEqualToAnchor_constant(NSLayoutYAxisAnchor* anchor,
                                                                       CGFloat c) const {
        return constraintTo(anchor, NSLayoutRelationLessThanOrEqual, 1, c);
    }
};
