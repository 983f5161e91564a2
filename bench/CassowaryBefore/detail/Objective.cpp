/*
 * Keeps one cost row per priority, highest first, and tells the simplex which symbol to pivot on.
 * Changes to the rows only mark the zero tolerance stale; entering and compareRatios refresh it
 * before judging a coefficient. cost does not refresh it, so refreshTolerance has to run first.
 */
#include "CassowaryBefore/detail/Objective.h"

#include <algorithm>
#include <cmath>

namespace cassowary::before::detail {

// Priorities match by exact equality, and a missing level goes in where the descending order stays
// intact. The reference lasts only until _levels grows or shrinks, so callers finish with it
// before dropEmptyLevels.
Row& Objective::levelFor(double priority) {
    auto it = std::lower_bound(_levels.begin(), _levels.end(), priority,
                               [](const Level& level, double p) { return level.priority > p; });
    if (it == _levels.end() || it->priority != priority) {
        it = _levels.insert(it, Level{priority, Row()});
    }
    return it->row;
}

void Objective::dropEmptyLevels() {
    // A level without cells cannot steer a pivot, and no substitution can give it cells again;
    // this runs when constraints come and go, so levels no constraint uses disappear.
    std::erase_if(_levels, [](const Level& level) { return level.row.isConstant(); });
}

void Objective::add(double priority, Symbol symbol, double coefficient) {
    levelFor(priority).insert(symbol, coefficient);
    dropEmptyLevels();
    _toleranceStale = true;
}

void Objective::add(double priority, const Row& row, double factor) {
    levelFor(priority).insert(row, factor);
    dropEmptyLevels();
    _toleranceStale = true;
}

void Objective::substitute(Symbol symbol, const Row& row) {
    // Levels are kept even when they lose their cells here: the artificial objective's constant
    // is read after optimising.
    for (Level& level : _levels)
        level.row.substitute(symbol, row);
    _toleranceStale = true;
}

void Objective::remove(Symbol symbol) {
    for (Level& level : _levels)
        level.row.remove(symbol);
    _toleranceStale = true;
}

void Objective::refreshTolerance() const {
    if (!_toleranceStale) return;
    // Starting at 1 keeps the tolerance from falling below kCostTolerance; a largest coefficient
    // of 500 raises it to 5e-6.
    double largest = 1.0;
    for (const Level& level : _levels) {
        for (const Row::Cell& cell : level.row.cells()) {
            largest = std::max(largest, std::abs(cell.coefficient));
        }
    }
    _tolerance = kCostTolerance * largest;
    _toleranceStale = false;
}

double Objective::cost(std::size_t index, Symbol symbol) const {
    double c = _levels[index].row.coefficientFor(symbol);
    return std::abs(c) > _tolerance ? c : 0.0;
}

Symbol Objective::entering(const std::vector<Symbol>& skip) const {
    refreshTolerance();
    Symbol best;
    for (std::size_t i = 0; i < _levels.size(); ++i) {
        for (const Row::Cell& cell : _levels[i].row.cells()) {
            if (best.valid() && cell.symbol.id >= best.id) break;
            if (cell.coefficient >= -_tolerance || !cell.symbol.pivotable()) continue;
            if (std::find(skip.begin(), skip.end(), cell.symbol) != skip.end()) continue;
            // A cost of +2 in a higher level outweighs -5 here, so such a symbol would not lower
            // the objective. A negative cost above was already considered in that level's own
            // scan.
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

int Objective::compareRatios(Symbol a, double divisorA, Symbol b, double divisorB) const {
    refreshTolerance();
    for (std::size_t i = 0; i < _levels.size(); ++i) {
        double ra = cost(i, a) / divisorA;
        double rb = cost(i, b) / divisorB;
        if (ra < rb - Row::kEpsilon) return -1;
        if (ra > rb + Row::kEpsilon) return 1;
    }
    return 0;
}

double Objective::leadingConstant() const {
    return _levels.empty() ? 0.0 : _levels.front().row.constant();
}

} // namespace cassowary::before::detail
