#include "Cassowary/detail/Tableau.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace cassowary::detail {

namespace {

// The artificial objective has a single level; its priority is never compared with another.
constexpr double kArtificialPriority = 1.0;

std::string nameOf(Symbol symbol) {
    char kind = 'x';
    switch (symbol.kind) {
    case SymbolKind::External:
        kind = 'x';
        break;
    case SymbolKind::Slack:
        kind = 's';
        break;
    case SymbolKind::Error:
        kind = 'e';
        break;
    case SymbolKind::Dummy:
        kind = 'd';
        break;
    }
    return kind + std::to_string(symbol.id);
}

void appendRow(std::string& out, const Row& row) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", row.constant());
    out += buffer;
    for (const Row::Cell& cell : row.cells()) {
        std::snprintf(buffer, sizeof buffer, " %+.17g*", cell.coefficient);
        out += buffer;
        out += nameOf(cell.symbol);
    }
    out += '\n';
}

} // namespace

Symbol Tableau::newSymbol(SymbolKind kind) {
    return Symbol{_nextId++, kind};
}

const Row* Tableau::rowFor(Symbol symbol) const {
    auto it = _rows.find(symbol.id);
    return it == _rows.end() ? nullptr : &it->second.row;
}

double Tableau::valueOf(Symbol symbol) const {
    const Row* row = rowFor(symbol);
    return row ? row->constant() : 0.0;
}

bool Tableau::isNegligible(double value) const {
    double largest = 1.0;
    for (const auto& [id, entry] : _rows) {
        largest = std::max(largest, std::abs(entry.row.constant()));
    }
    return std::abs(value) <= Row::kEpsilon * largest;
}

void Tableau::insertExpanded(Row& row, Symbol symbol, double coefficient) const {
    if (const Row* basic = rowFor(symbol)) {
        row.insert(*basic, coefficient);
    } else {
        row.insert(symbol, coefficient);
    }
}

void Tableau::addToObjective(double priority, Symbol symbol, double factor) {
    if (const Row* basic = rowFor(symbol)) {
        _objective.add(priority, *basic, factor);
    } else {
        _objective.add(priority, symbol, factor);
    }
}

void Tableau::substituteEverywhere(Symbol symbol, const Row& row) {
    for (auto& [id, entry] : _rows) {
        if (entry.row.substitute(symbol, row) && entry.basic.restricted() &&
            entry.row.constant() < -Row::kEpsilon) {
            _infeasible.insert(id);
        }
    }
    _objective.substitute(symbol, row);
    if (_artificial) _artificial->substitute(symbol, row);
}

void Tableau::addRow(Symbol subject, Row row, bool fresh) {
    row.solveFor(subject);
    if (fresh) {
        _objective.substitute(subject, row);
        if (_artificial) _artificial->substitute(subject, row);
    } else {
        substituteEverywhere(subject, row);
    }
    _rows.emplace(subject.id, BasicRow{subject, std::move(row)});
}

void Tableau::pivot(Symbol entering, Symbol leaving) {
    auto node = _rows.extract(leaving.id);
    Row row = std::move(node.mapped().row);
    row.solveFor(leaving, entering);
    substituteEverywhere(entering, row);
    if (entering.restricted() && row.constant() < -Row::kEpsilon) _infeasible.insert(entering.id);
    _rows.emplace(entering.id, BasicRow{entering, std::move(row)});
}

bool Tableau::addWithArtificialVariable(const Row& row) {
    Symbol artificial = newSymbol(SymbolKind::Slack);
    _rows.emplace(artificial.id, BasicRow{artificial, row});
    _artificial.emplace();
    _artificial->add(kArtificialPriority, row, 1.0);
    _artificialSymbol = artificial;
    optimize(*_artificial);
    bool satisfiable = isNegligible(_artificial->leadingConstant());
    _artificial.reset();
    _artificialSymbol = Symbol{};
    if (!satisfiable) return false;

    if (auto node = _rows.extract(artificial.id)) {
        // Still basic at 0: hand the row to another symbol, the largest pivot first. Only
        // dummies may be left when the row is a combination of required equations that already
        // hold; a dummy then becomes basic at 0, which is as good as any. A row of noise alone
        // says nothing and is dropped.
        Row left = std::move(node.mapped().row);
        Symbol entering;
        double size = Row::kPivotTolerance;
        for (bool pivotableOnly : {true, false}) {
            for (const Row::Cell& cell : left.cells()) {
                if (pivotableOnly && !cell.symbol.pivotable()) continue;
                if (std::abs(cell.coefficient) > size) {
                    entering = cell.symbol;
                    size = std::abs(cell.coefficient);
                }
            }
            if (entering.valid()) break;
        }
        if (entering.valid()) {
            left.solveFor(artificial, entering);
            substituteEverywhere(entering, left);
            _rows.emplace(entering.id, BasicRow{entering, std::move(left)});
        }
    }
    // Parametric now, so at 0; dropping its column keeps it there.
    for (auto& [id, entry] : _rows)
        entry.row.remove(artificial);
    _objective.remove(artificial);
    return true;
}

std::uint64_t Tableau::blandRank(Symbol symbol) const {
    // The artificial symbol ranks first. It never enters (its cost is +1), so Bland's rule still
    // holds under this order, and letting it leave on a tie ends the artificial phase at once
    // instead of walking through every degenerate row first.
    return symbol == _artificialSymbol ? 0 : symbol.id;
}

Symbol Tableau::leavingRowFor(Symbol entering) const {
    Symbol best;
    double bestRatio = 0.0;
    for (const auto& [id, entry] : _rows) {
        if (!entry.basic.restricted()) continue;
        double coefficient = entry.row.coefficientFor(entering);
        if (coefficient >= -Row::kPivotTolerance) continue;
        double ratio = -entry.row.constant() / coefficient;
        if (!best.valid() || ratio < bestRatio - Row::kEpsilon ||
            (ratio <= bestRatio + Row::kEpsilon && blandRank(entry.basic) < blandRank(best))) {
            best = entry.basic;
            bestRatio = ratio;
        }
    }
    return best;
}

Symbol Tableau::markerLeavingRow(Symbol marker) const {
    // A dummy's row ties required equations that depend on each other; if the marker is in one,
    // that row must go: the marker is then written in dummies alone, no constant moves, and the
    // remaining equations still hold exactly. Otherwise, first a restricted row that the marker
    // drives down (the tightest one), then one that it drives up (the loosest), then an
    // unrestricted one: each choice keeps every restricted symbol non-negative once the marker's
    // row is dropped. Coefficients below the pivot tolerance are noise and only serve, the
    // largest first, when nothing else holds the marker.
    Symbol dependent, down, up, unrestricted, noise;
    double downRatio = 0.0, upRatio = 0.0, noiseSize = 0.0;
    for (const auto& [id, entry] : _rows) {
        double coefficient = entry.row.coefficientFor(marker);
        if (coefficient == 0.0) continue;
        if (std::abs(coefficient) <= Row::kPivotTolerance) {
            if (!noise.valid() || std::abs(coefficient) > noiseSize) {
                noise = entry.basic;
                noiseSize = std::abs(coefficient);
            }
        } else if (entry.basic.isDummy()) {
            if (!dependent.valid() || id < dependent.id) dependent = entry.basic;
        } else if (!entry.basic.restricted()) {
            if (!unrestricted.valid() || id < unrestricted.id) unrestricted = entry.basic;
        } else if (coefficient < 0.0) {
            double ratio = -entry.row.constant() / coefficient;
            if (!down.valid() || ratio < downRatio || (ratio == downRatio && id < down.id)) {
                down = entry.basic;
                downRatio = ratio;
            }
        } else {
            double ratio = entry.row.constant() / coefficient;
            if (!up.valid() || ratio < upRatio || (ratio == upRatio && id < up.id)) {
                up = entry.basic;
                upRatio = ratio;
            }
        }
    }
    if (dependent.valid()) return dependent;
    if (down.valid()) return down;
    if (up.valid()) return up;
    if (unrestricted.valid()) return unrestricted;
    return noise;
}

void Tableau::removeMarker(Symbol marker) {
    if (_rows.erase(marker.id) != 0) return;
    Symbol leaving = markerLeavingRow(marker);
    // In no row at all: its constraint has stopped restricting anything.
    if (!leaving.valid()) return;
    pivot(marker, leaving);
    _rows.erase(marker.id);
}

void Tableau::shiftEquationConstant(Symbol plus, Symbol minus, double delta) {
    // With plus = plus' + delta the old rows describe the new equation, so only constants move.
    auto shift = [this](std::uint64_t id, BasicRow& entry, double by) {
        entry.row.addToConstant(by);
        if (entry.basic.restricted() && entry.row.constant() < -Row::kEpsilon) {
            _infeasible.insert(id);
        }
    };
    if (auto it = _rows.find(plus.id); it != _rows.end()) {
        shift(it->first, it->second, -delta);
        return;
    }
    if (auto it = _rows.find(minus.id); it != _rows.end()) {
        shift(it->first, it->second, delta);
        return;
    }
    for (auto& [id, entry] : _rows) {
        double coefficient = entry.row.coefficientFor(plus);
        if (coefficient != 0.0) shift(id, entry, coefficient * delta);
    }
}

void Tableau::optimize() {
    optimize(_objective);
}

std::size_t Tableau::pivotBudget() const {
    return 1000 + 20 * _rows.size();
}

void Tableau::optimize(Objective& objective) {
    // Symbols whose cost turned out to be rounding noise, until the next pivot changes the costs.
    std::vector<Symbol> noise;
    for (std::size_t budget = pivotBudget(); budget > 0;) {
        Symbol entering = objective.entering(noise);
        if (!entering.valid()) return;
        Symbol leaving = leavingRowFor(entering);
        if (!leaving.valid()) {
            // Every objective here is a sum of non-negative symbols, so nothing can fall without
            // bound: a cost that promises it is noise.
            noise.push_back(entering);
            continue;
        }
        pivot(entering, leaving);
        noise.clear();
        --budget;
    }
}

void Tableau::dualOptimize() {
    for (std::size_t budget = pivotBudget(); budget > 0 && !_infeasible.empty();) {
        std::uint64_t id = *_infeasible.begin();
        _infeasible.erase(_infeasible.begin());
        auto it = _rows.find(id);
        if (it == _rows.end() || it->second.row.constant() >= -Row::kEpsilon) continue;
        Symbol leaving = it->second.basic;
        Symbol entering;
        double enteringCoefficient = 0.0;
        // Cells come in id order, so the first of equal ratios wins: Bland's rule.
        for (const Row::Cell& cell : it->second.row.cells()) {
            if (!cell.symbol.pivotable() || cell.coefficient <= Row::kPivotTolerance) continue;
            if (!entering.valid() || _objective.compareRatios(cell.symbol, cell.coefficient,
                                                              entering, enteringCoefficient) < 0) {
                entering = cell.symbol;
                enteringCoefficient = cell.coefficient;
            }
        }
        // Nothing can raise the row: only a required conflict could cause that, and required
        // constraints never move through here.
        if (!entering.valid()) continue;
        pivot(entering, leaving);
        --budget;
    }
    _infeasible.clear();
}

std::string Tableau::dump() const {
    std::vector<const BasicRow*> rows;
    rows.reserve(_rows.size());
    for (const auto& [id, entry] : _rows)
        rows.push_back(&entry);
    std::sort(rows.begin(), rows.end(),
              [](const BasicRow* a, const BasicRow* b) { return a->basic.id < b->basic.id; });
    std::string out;
    for (const BasicRow* entry : rows) {
        out += nameOf(entry->basic);
        out += " = ";
        appendRow(out, entry->row);
    }
    for (const Objective::Level& level : _objective.levels()) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "objective@%g = ", level.priority);
        out += buffer;
        appendRow(out, level.row);
    }
    return out;
}

} // namespace cassowary::detail
