/*
 * Holds one cost row per priority and steers simplex pivots by reading those rows from the highest
 * priority down. Every edit updates the extremes of the levels it touches and marks the tolerance
 * stale; entering and compareRatios refresh it before they read a cost. Adding may create or erase
 * levels, while substitute and remove keep levels that become empty.
 */
#include "Cassowary/detail/Objective.h"

#include <algorithm>
#include <cmath>

namespace cassowary::detail {

template <class Scalar>
typename Objective<Scalar>::Level& Objective<Scalar>::levelFor(double priority) {
    // Levels stay in descending priority: with 1000, 750 and 250 present, 500 stops at 250 and is
    // inserted before it.
    auto it = std::lower_bound(_levels.begin(), _levels.end(), priority,
                               [](const Level& level, double p) { return level.priority > p; });
    if (it == _levels.end() || it->priority != priority) {
        it = _levels.insert(it, Level{priority, Row<Scalar>(), {}});
    }
    return *it;
}

template <class Scalar>
void Objective<Scalar>::dropEmptyLevels() {
    // A level without cells cannot steer a pivot, and no substitution can give it cells again;
    // this runs when constraints come and go, so levels no constraint uses disappear.
    std::erase_if(_levels, [](const Level& level) { return level.row.isConstant(); });
}

template <class Scalar>
void Objective<Scalar>::add(double priority, Symbol symbol, Scalar coefficient) {
    Level& level = levelFor(priority);
    // Ask before the insert changes the coefficient. If the old value set an extreme, the change
    // may shrink it, and only a rescan of the row finds the new one.
    const bool setsExtreme = level.extremes.setBy(level.row.coefficientFor(symbol));
    level.row.insert(symbol, coefficient);
    if (setsExtreme) {
        level.extremes = level.row.extremes();
    } else {
        level.extremes.take(level.row.coefficientFor(symbol));
    }
    // Erasing can move or destroy levels, so the reference must not be used after this.
    dropEmptyLevels();
    _toleranceStale = true;
}

template <class Scalar>
void Objective<Scalar>::add(double priority, const Row<Scalar>& row, Scalar factor) {
    Level& level = levelFor(priority);
    level.row.insert(row, factor, nullptr, &level.extremes);
    dropEmptyLevels();
    _toleranceStale = true;
}

template <class Scalar>
void Objective<Scalar>::substitute(Symbol symbol, const Row<Scalar>& row) {
    // Levels are kept even when they lose their cells here: the artificial objective's constant
    // is read after optimising.
    for (Level& level : _levels)
        level.row.substitute(symbol, row, nullptr, &level.extremes);
    _toleranceStale = true;
}

template <class Scalar>
void Objective<Scalar>::remove(Symbol symbol) {
    for (Level& level : _levels) {
        const bool setsExtreme = level.extremes.setBy(level.row.coefficientFor(symbol));
        level.row.remove(symbol);
        if (setsExtreme) level.extremes = level.row.extremes();
    }
    _toleranceStale = true;
}

template <class Scalar>
void Objective<Scalar>::refreshTolerance() const {
    if (!_toleranceStale) return;
    // Starting at 1 keeps the tolerance at 1e-8 or more; a largest coefficient of 500 in any level
    // gives 5e-6 for all of them.
    Scalar largest = 1.0;
    for (const Level& level : _levels)
        largest = std::max(largest, level.extremes.largest);
    _tolerance = kCostTolerance * largest;
    _toleranceStale = false;
}

template <class Scalar>
Scalar Objective<Scalar>::cost(std::size_t index, Symbol symbol) const {
    Scalar c = _levels[index].row.coefficientFor(symbol);
    return std::abs(c) > _tolerance ? c : 0.0;
}

template <class Scalar>
Symbol Objective<Scalar>::entering(const std::vector<Symbol>& skip) const {
    refreshTolerance();
    const Scalar negative = -_tolerance;
    Symbol best;
    for (std::size_t i = 0; i < _levels.size(); ++i) {
        // A level whose every cost is at or above -tolerance has no candidate.
        if (_levels[i].extremes.smallest >= negative) continue;
        for (const auto& cell : _levels[i].row.cells()) {
            // Relies on cells being in ascending id order: nothing further in this row can beat
            // the best found.
            if (best.valid() && cell.symbol.id >= best.id) break;
            if (cell.coefficient >= negative || !cell.symbol.pivotable()) continue;
            if (std::find(skip.begin(), skip.end(), cell.symbol) != skip.end()) continue;
            // A lower level counts only if all levels above are zero within tolerance: costs (0,
            // -2) qualify, (3, -2) do not.
            bool decidedAbove = false;
            for (std::size_t j = 0; j < i && !decidedAbove; ++j) {
                decidedAbove = cost(j, cell.symbol) != 0.0;
            }
            if (!decidedAbove) {
                best = cell.symbol;
                break;
            }
        }
    }
    return best;
}

template <class Scalar>
int Objective<Scalar>::compareRatios(Symbol a, Scalar divisorA, Symbol b, Scalar divisorB) const {
    refreshTolerance();
    for (std::size_t i = 0; i < _levels.size(); ++i) {
        // Divisors must not be zero. Ratios within kEpsilon tie, and the next level decides.
        Scalar ra = cost(i, a) / divisorA;
        Scalar rb = cost(i, b) / divisorB;
        if (ra < rb - Row<Scalar>::kEpsilon) return -1;
        if (ra > rb + Row<Scalar>::kEpsilon) return 1;
    }
    return 0;
}

template <class Scalar>
Scalar Objective<Scalar>::leadingConstant() const {
    return _levels.empty() ? 0.0 : _levels.front().row.constant();
}

// The template bodies live here, so other translation units can link only against these two scalar
// types.
template class Objective<double>;
template class Objective<long double>;

} // namespace cassowary::detail
