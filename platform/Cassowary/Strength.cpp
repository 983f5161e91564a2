/*
 * Range-checks a layout priority; the negated test also catches NaN, for which every comparison is
 * false.
 */
#include "Cassowary/Strength.h"

#include <limits>

namespace cassowary {

Strength Strength::fromLayoutPriority(double priority) {
    if (!(priority >= 1.0 && priority <= kRequiredPriority)) {
        return Strength(std::numeric_limits<double>::quiet_NaN());
    }
    return Strength(priority);
}

} // namespace cassowary
