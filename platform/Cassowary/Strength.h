#pragma once

#include <compare>

namespace cassowary {

// How strongly the solver holds a constraint, as a priority in (0, 1000].
//
// 1000 is required: it holds exactly or the constraint is refused. Every lower priority is its
// own level, and levels are compared lexicographically: the solver first makes the errors of the
// highest non-required level as small as it can, then, without giving any of that up, the next
// level's, and so on. So one constraint at 751 outweighs any number at 750. Within a level the
// errors add up, each measured in the units of its expression.
class Strength {
public:
    static constexpr double kRequiredPriority = 1000.0;

    constexpr explicit Strength(double priority) : _priority(priority) {}

    static constexpr Strength required() { return Strength(kRequiredPriority); }
    static constexpr Strength strong() { return Strength(750.0); }
    static constexpr Strength medium() { return Strength(500.0); }
    static constexpr Strength weak() { return Strength(250.0); }

    // A layout priority in [1, 1000] as a strength: 1000 is required, anything lower the
    // non-required level of that priority. A priority outside [1, 1000], or NaN, gives a strength
    // that is not valid(), which the solver refuses with Result::BadStrength.
    static Strength fromLayoutPriority(double priority);

    constexpr double priority() const { return _priority; }
    constexpr bool isRequired() const { return _priority == kRequiredPriority; }
    // True for a priority in (0, 1000]; false for anything else, NaN included.
    constexpr bool valid() const { return _priority > 0.0 && _priority <= kRequiredPriority; }

    friend constexpr auto operator<=>(const Strength&, const Strength&) = default;

private:
    double _priority;
};

} // namespace cassowary
