// AutoresizingRule: how one axis of a view follows its superview's size under an autoresizing
// mask, as a linear rule both classic autoresizing and Auto Layout use:
//     position = p + positionShare * (S - S0),   length = s + lengthShare * (S - S0)
// where p and s are the view's position and length when the superview's length was S0. The
// flexible parts (left margin, length, right margin) share the change in proportion to their
// lengths then; when those lengths add up to zero they share it equally. Pure, any thread.
#pragma once

#include <CoreGraphics/CGGeometry.h>

namespace uikit {

struct AutoresizingRule {
    CGFloat positionShare = 0;
    CGFloat lengthShare = 0;

    // The rule for position p and length s in a superview length S0, with the given margins and
    // the length flexible or not.
    static AutoresizingRule make(CGFloat p, CGFloat s, CGFloat S0, bool flexibleLeading,
                                 bool flexibleLength, bool flexibleTrailing);

    CGFloat position(CGFloat p, CGFloat S0, CGFloat S) const {
        return p + positionShare * (S - S0);
    }
    CGFloat length(CGFloat s, CGFloat S0, CGFloat S) const { return s + lengthShare * (S - S0); }
};

} // namespace uikit
