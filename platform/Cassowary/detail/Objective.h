#pragma once

#include "Cassowary/detail/Row.h"
#include "Cassowary/detail/Symbol.h"

#include <vector>

namespace cassowary::detail {

// The function the simplex minimises: one row per priority level, compared lexicographically.
//
// A symbol's reduced cost is the vector of its coefficients in the levels, highest priority
// first; its sign is the sign of the first coefficient that is not zero. Keeping the levels apart
// rather than weighting them into one number means a high level never loses precision to a low
// one, and any number of levels can exist.
//
// "Zero" is relative: a coefficient counts as zero when it is below kCostTolerance times the
// level's largest coefficient (or kCostTolerance itself for a level of small ones). Rounding
// noise in a high level must not steer pivots, or it overrides real costs in the levels below
// and the simplex can go round in circles.
class Objective {
public:
    static constexpr double kCostTolerance = 1.0e-8;

    struct Level {
        double priority;
        Row row;
    };

    // Adds `coefficient * symbol` at the level of `priority`, creating the level if needed.
    void add(double priority, Symbol symbol, double coefficient);
    // Adds `factor * row` at the level of `priority`.
    void add(double priority, const Row& row, double factor);
    // Replaces `symbol` by `row` in every level.
    void substitute(Symbol symbol, const Row& row);
    // Drops the symbol's column from every level.
    void remove(Symbol symbol);

    // Bland's rule: the lowest-id pivotable symbol whose reduced cost is negative, or an invalid
    // symbol when none is (the objective is at its minimum).
    Symbol entering() const;

    // Drops the symbol's coefficient at the level that decides its sign. For a cost that can
    // only be rounding noise: one that promises an unbounded decrease of a bounded objective.
    void discardCost(Symbol symbol);

    // Compares reduced(a) / divisorA with reduced(b) / divisorB lexicographically: -1, 0 or 1.
    int compareRatios(Symbol a, double divisorA, Symbol b, double divisorB) const;

    // The constant of the highest level, 0 when there is none.
    double leadingConstant() const;

    const std::vector<Level>& levels() const { return _levels; }

private:
    // The coefficient of `symbol` in level `index`, or 0 if it is below that level's tolerance.
    double cost(std::size_t index, Symbol symbol) const;
    void refreshTolerances() const;
    Row& levelFor(double priority);
    void dropEmptyLevels();

    // Highest priority first.
    std::vector<Level> _levels;
    // Per level, recomputed after any change.
    mutable std::vector<double> _tolerances;
    mutable bool _tolerancesStale = true;
};

} // namespace cassowary::detail
