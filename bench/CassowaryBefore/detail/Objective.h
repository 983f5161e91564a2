#pragma once

#include "CassowaryBefore/detail/Row.h"
#include "CassowaryBefore/detail/Symbol.h"

#include <vector>

namespace cassowary::before::detail {

// The function the simplex minimises: one row per priority level, compared lexicographically.
//
// A symbol's reduced cost is the vector of its coefficients in the levels, highest priority
// first; its sign is the sign of the first coefficient that is not zero. Keeping the levels apart
// rather than weighting them into one number means a high level never loses precision to a low
// one, and any number of levels can exist.
//
// "Zero" is relative: a coefficient counts as zero when it is below kCostTolerance times the
// largest coefficient of the whole objective (or kCostTolerance itself when all are small). Noise
// from substituting large rows lands in every level alike; if it could steer pivots in a high
// level, it would override real costs in the levels below and the simplex could go round in
// circles.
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
    // symbol when none is (the objective is at its minimum). Symbols in `skip` are passed over.
    Symbol entering(const std::vector<Symbol>& skip) const;

    // Compares reduced(a) / divisorA with reduced(b) / divisorB lexicographically: -1, 0 or 1.
    int compareRatios(Symbol a, double divisorA, Symbol b, double divisorB) const;

    // The constant of the highest level, 0 when there is none.
    double leadingConstant() const;

    const std::vector<Level>& levels() const { return _levels; }

private:
    // The coefficient of `symbol` in level `index`, or 0 if it is below the tolerance.
    double cost(std::size_t index, Symbol symbol) const;
    void refreshTolerance() const;
    Row& levelFor(double priority);
    void dropEmptyLevels();

    // Highest priority first.
    std::vector<Level> _levels;
    // Recomputed after any change.
    mutable double _tolerance = kCostTolerance;
    mutable bool _toleranceStale = true;
};

} // namespace cassowary::before::detail
