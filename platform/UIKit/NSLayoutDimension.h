// NSLayoutDimension: a width or a height. Besides other dimensions (with a multiplier) it can be
// tied to a constant. Main thread only.
#pragma once

#include <UIKit/NSLayoutAnchor.h>

// Each method is a thin call to constraintTo() with this dimension on the left side; they differ
// only in the relation, the multiplier and the constant. The result is nil when the view of either
// anchor is gone.
class NSLayoutDimension : public NSLayoutAnchor {
    OBJC_CLASS(NSLayoutDimension, NSLayoutAnchor)

    Ref<NSLayoutConstraint> constraintEqualToConstant(CGFloat c) const {
        // The null anchor selects the one-sided form, in which the multiplier plays no part; 1 is
        // just a neutral value to pass.
        return constraintTo(nullptr, NSLayoutRelationEqual, 1, c);
    }
    Ref<NSLayoutConstraint> constraintGreaterThanOrEqualToConstant(CGFloat c) const {
        // Sets a minimum: with c = 44 the size may be 44 or more.
        return constraintTo(nullptr, NSLayoutRelationGreaterThanOrEqual, 1, c);
    }
    Ref<NSLayoutConstraint> constraintLessThanOrEqualToConstant(CGFloat c) const {
        return constraintTo(nullptr, NSLayoutRelationLessThanOrEqual, 1, c);
    }

    Ref<NSLayoutConstraint> constraintEqualToAnchor(NSLayoutDimension* anchor) const {
        // A null `anchor` is not rejected: it takes the constant path and yields size == 0, so
        // callers must pass a real one.
        return constraintTo(anchor, NSLayoutRelationEqual, 1, 0);
    }
    Ref<NSLayoutConstraint> constraintEqualToAnchor_constant(NSLayoutDimension* anchor,
                                                             CGFloat c) const {
        return constraintTo(anchor, NSLayoutRelationEqual, 1, c);
    }
    Ref<NSLayoutConstraint> constraintEqualToAnchor_multiplier(NSLayoutDimension* anchor,
                                                               CGFloat m) const {
        // `m` scales the other dimension: 0.5 against a width of 200 asks for 100.
        return constraintTo(anchor, NSLayoutRelationEqual, m, 0);
    }
    Ref<NSLayoutConstraint> constraintEqualToAnchor_multiplier_constant(NSLayoutDimension* anchor,
                                                                        CGFloat m,
                                                                        CGFloat c) const {
        // The constant is added after scaling and is not scaled itself: m = 0.5 and c = 8 against
        // 200 give 108.
        return constraintTo(anchor, NSLayoutRelationEqual, m, c);
    }
    Ref<NSLayoutConstraint> constraintGreaterThanOrEqualToAnchor(NSLayoutDimension* anchor) const {
        return constraintTo(anchor, NSLayoutRelationGreaterThanOrEqual, 1, 0);
    }
    Ref<NSLayoutConstraint> constraintGreaterThanOrEqualToAnchor_constant(NSLayoutDimension* anchor,
                                                                          CGFloat c) const {
        return constraintTo(anchor, NSLayoutRelationGreaterThanOrEqual, 1, c);
    }
    Ref<NSLayoutConstraint>
    constraintGreaterThanOrEqualToAnchor_multiplier_constant(NSLayoutDimension* anchor, CGFloat m,
                                                             CGFloat c) const {
        // With m = 0.5 and c = -10 against 300, the size must be at least 140.
        return constraintTo(anchor, NSLayoutRelationGreaterThanOrEqual, m, c);
    }
    Ref<NSLayoutConstraint> constraintLessThanOrEqualToAnchor(NSLayoutDimension* anchor) const {
        return constraintTo(anchor, NSLayoutRelationLessThanOrEqual, 1, 0);
    }
    Ref<NSLayoutConstraint> constraintLessThanOrEqualToAnchor_constant(NSLayoutDimension* anchor,
                                                                       CGFloat c) const {
        // A negative constant keeps this size below the other by a margin: c = -32 against 320
        // allows at most 288.
        return constraintTo(anchor, NSLayoutRelationLessThanOrEqual, 1, c);
    }
    Ref<NSLayoutConstraint>
    constraintLessThanOrEqualToAnchor_multiplier_constant(NSLayoutDimension* anchor, CGFloat m,
                                                          CGFloat c) const {
        // Scaling and offset together form the upper limit: m = 0.5 and c = 20 against 400 allow
        // at most 220.
        return constraintTo(anchor, NSLayoutRelationLessThanOrEqual, m, c);
    }
};
