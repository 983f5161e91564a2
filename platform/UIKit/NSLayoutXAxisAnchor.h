// NSLayoutXAxisAnchor: A horizontal position: left, right, leading, trailing or centre X.
// Constraints relate it only to anchors of the same kind. Main thread only.
#pragma once

#include <UIKit/NSLayoutAnchor.h>

class NSLayoutXAxisAnchor : public NSLayoutAnchor {
    OBJC_CLASS(NSLayoutXAxisAnchor, NSLayoutAnchor)

    Ref<NSLayoutConstraint> constraintEqualToAnchor(NSLayoutXAxisAnchor* anchor) const {
        return constraintTo(anchor, NSLayoutRelationEqual, 1, 0);
    }
    Ref<NSLayoutConstraint> constraintEqualToAnchor_constant(NSLayoutXAxisAnchor* anchor,
                                                             CGFloat c) const {
        return constraintTo(anchor, NSLayoutRelationEqual, 1, c);
    }
    Ref<NSLayoutConstraint>
    constraintGreaterThanOrEqualToAnchor(NSLayoutXAxisAnchor* anchor) const {
        return constraintTo(anchor, NSLayoutRelationGreaterThanOrEqual, 1, 0);
    }
    Ref<NSLayoutConstraint>
    constraintGreaterThanOrEqualToAnchor_constant(NSLayoutXAxisAnchor* anchor, CGFloat c) const {
        return constraintTo(anchor, NSLayoutRelationGreaterThanOrEqual, 1, c);
    }
    Ref<NSLayoutConstraint> constraintLessThanOrEqualToAnchor(NSLayoutXAxisAnchor* anchor) const {
        return constraintTo(anchor, NSLayoutRelationLessThanOrEqual, 1, 0);
    }
    Ref<NSLayoutConstraint> constraintLessThanOrEqualToAnchor_constant(NSLayoutXAxisAnchor* anchor,
                                                                       CGFloat c) const {
        return constraintTo(anchor, NSLayoutRelationLessThanOrEqual, 1, c);
    }
};
