/*
 * Works out, for one axis, which shares of a superview's size change go to a view's position and
 * to its length.
 */
#include <UIKit/AutoresizingRule.h>

#include <cmath>

namespace uikit {

AutoresizingRule AutoresizingRule::make(CGFloat p, CGFloat s, CGFloat S0, bool flexibleLeading,
                                        bool flexibleLength, bool flexibleTrailing) {
    const CGFloat trailing = S0 - p - s;
    const int flexibleCount = int(flexibleLeading) + int(flexibleLength) + int(flexibleTrailing);
    if (flexibleCount == 0) return {};
    const CGFloat flexible =
        (flexibleLeading ? p : 0) + (flexibleLength ? s : 0) + (flexibleTrailing ? trailing : 0);
    AutoresizingRule rule;
    if (std::abs(flexible) > 1e-9) {
        // With p = 10, s = 80, S0 = 100 and all parts flexible, the shares are 0.1 and 0.8; the
        // trailing margin takes the rest.
        if (flexibleLeading) rule.positionShare = p / flexible;
        if (flexibleLength) rule.lengthShare = s / flexible;
    } else {
        if (flexibleLeading) rule.positionShare = 1.0 / flexibleCount;
        if (flexibleLength) rule.lengthShare = 1.0 / flexibleCount;
    }
    return rule;
}

} // namespace uikit
