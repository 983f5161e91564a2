#include "Cassowary/detail/Objective.h"

#include <algorithm>
#include <cmath>

namespace cassowary::detail {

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
    _tolerancesStale = true;
}

void Objective::add(double priority, const Row& row, double factor) {
    levelFor(priority).insert(row, factor);
    dropEmptyLevels();
    _tolerancesStale = true;
}

void Objective::substitute(Symbol symbol, const Row& row) {
    // Levels are kept even when they lose their cells here: the artificial objective's constant
    // is read after optimising.
    for (Level& level : _levels) level.row.substitute(symbol, row);
    _tolerancesStale = true;
}

void Objective::remove(Symbol symbol) {
    for (Level& level : _levels) level.row.remove(symbol);
    _tolerancesStale = true;
}

void Objective::refreshTolerances() const {
    if (!_tolerancesStale) return;
    _tolerances.resize(_levels.size());
    for (std::size_t i = 0; i < _levels.size(); ++i) {
        double largest = 1.0;
        for (const Row::Cell& cell : _levels[i].row.cells()) {
            largest = std::max(largest, std::abs(cell.coefficient));
        }
        _tolerances[i] = kCostTolerance * largest;
    }
    _tolerancesStale = false;
}

double Objective::cost(std::size_t index, Symbol symbol) const {
    double c = _levels[index].row.coefficientFor(symbol);
    return std::abs(c) > _tolerances[index] ? c : 0.0;
}

Symbol Objective::entering() const {
    refreshTolerances();
    Symbol best;
    for (std::size_t i = 0; i < _levels.size(); ++i) {
        for (const Row::Cell& cell : _levels[i].row.cells()) {
            if (best.valid() && cell.symbol.id >= best.id) break;
            if (cell.coefficient >= -_tolerances[i] || !cell.symbol.pivotable()) continue;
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

void Objective::discardCost(Symbol symbol) {
    refreshTolerances();
    for (std::size_t i = 0; i < _levels.size(); ++i) {
        if (cost(i, symbol) != 0.0) {
            _levels[i].row.remove(symbol);
            _tolerancesStale = true;
            return;
        }
    }
}

int Objective::compareRatios(Symbol a, double divisorA, Symbol b, double divisorB) const {
    refreshTolerances();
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

} // namespace cassowary::detail
