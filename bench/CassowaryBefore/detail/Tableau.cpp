#include "CassowaryBefore/detail/Tableau.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace cassowary::before::detail {

namespace {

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

bool Tableau::violates(const BasicRow& entry) {
    double value = entry.row.constant();
    if (entry.basic.isDummy()) return value < -Row::kEpsilon || value > Row::kEpsilon;
    return entry.basic.restricted() && value < -Row::kEpsilon;
}

void Tableau::noteIfViolated(std::uint64_t id, const BasicRow& entry) {
    if (violates(entry)) _infeasible.insert(id);
}

void Tableau::remember(std::uint64_t id) {
    if (!_journal || _journal->rows.count(id) != 0) return;
    auto it = _rows.find(id);
    _journal->rows.emplace(id,
                           it == _rows.end() ? std::nullopt : std::optional<BasicRow>(it->second));
}

void Tableau::index(std::uint64_t rowId, Symbol symbol) {
    std::vector<std::uint64_t>& column = _columns[symbol.id];
    column.push_back(rowId);
    // Stale entries pile up in columns nobody asks for; squeeze them out now and then.
    if (column.size() > 2 * _rows.size() + 16) rowsWith(symbol);
}

const std::vector<std::uint64_t>& Tableau::rowsWith(Symbol symbol) {
    std::vector<std::uint64_t>& column = _columns[symbol.id];
    // Each row passes once per call: a stamp marks the ones already kept.
    const std::uint64_t stamp = ++_stamp;
    std::erase_if(column, [&](std::uint64_t id) {
        auto it = _rows.find(id);
        if (it == _rows.end() || it->second.stamp == stamp ||
            it->second.row.coefficientFor(symbol) == 0.0) {
            return true;
        }
        it->second.stamp = stamp;
        return false;
    });
    return column;
}

void Tableau::emplaceRow(Symbol basic, Row row) {
    remember(basic.id);
    auto [it, inserted] = _rows.insert_or_assign(basic.id, BasicRow{basic, std::move(row)});
    // Indexed once in place: compacting a column checks the row itself.
    for (const Row::Cell& cell : it->second.row.cells())
        index(basic.id, cell.symbol);
    noteIfViolated(basic.id, _rows.at(basic.id));
}

void Tableau::substituteEverywhere(Symbol symbol, const Row& row) {
    // After this no row holds the symbol, so its column goes.
    std::vector<std::uint64_t> ids = rowsWith(symbol);
    _columns.erase(symbol.id);
    std::vector<Symbol> added;
    for (std::uint64_t id : ids) {
        remember(id);
        BasicRow& entry = _rows.at(id);
        added.clear();
        entry.row.substitute(symbol, row, &added);
        for (Symbol s : added)
            index(id, s);
        noteIfViolated(id, entry);
    }
    _objective.substitute(symbol, row);
}

void Tableau::addRow(Symbol subject, Row row) {
    row.solveFor(subject);
    substituteEverywhere(subject, row);
    emplaceRow(subject, std::move(row));
}

void Tableau::pivot(Symbol entering, Symbol leaving) {
    remember(leaving.id);
    auto node = _rows.extract(leaving.id);
    Row row = std::move(node.mapped().row);
    row.solveFor(leaving, entering);
    substituteEverywhere(entering, row);
    emplaceRow(entering, std::move(row));
}

bool Tableau::addViolatedRow(Symbol marker, Row row) {
    // A dummy's sign is free: pick the one that makes it come out at or below 0, which the dual
    // simplex raises to 0 and then pivots out. A slack here already has a positive coefficient.
    if (marker.isDummy() && row.coefficientFor(marker) < 0.0) {
        row.insert(marker, -2.0 * row.coefficientFor(marker));
    }
    row.solveFor(marker);
    emplaceRow(marker, std::move(row));
    if (!dualOptimize()) return false;

    // A dummy left basic must not move again: give its row to the largest pivotable symbol in
    // it (a degenerate pivot, the dummy being 0). If only dummies are left, the row just ties
    // required equations that depend on each other.
    if (const Row* left = rowFor(marker); left && marker.isDummy()) {
        Symbol entering;
        double size = Row::kPivotTolerance;
        for (const Row::Cell& cell : left->cells()) {
            if (cell.symbol.pivotable() && std::abs(cell.coefficient) > size) {
                entering = cell.symbol;
                size = std::abs(cell.coefficient);
            }
        }
        if (entering.valid()) pivot(entering, marker);
    }
    return true;
}

Symbol Tableau::leavingRowFor(Symbol entering) {
    Symbol best;
    double bestRatio = 0.0;
    for (std::uint64_t id : rowsWith(entering)) {
        const BasicRow& entry = _rows.at(id);
        if (!entry.basic.restricted()) continue;
        double coefficient = entry.row.coefficientFor(entering);
        if (coefficient >= -Row::kPivotTolerance) continue;
        double ratio = -entry.row.constant() / coefficient;
        if (!best.valid() || ratio < bestRatio - Row::kEpsilon ||
            (ratio <= bestRatio + Row::kEpsilon && id < best.id)) {
            best = entry.basic;
            bestRatio = ratio;
        }
    }
    return best;
}

Symbol Tableau::markerLeavingRow(Symbol marker) {
    // A dummy's row ties required equations that depend on each other; if the marker is in one,
    // that row must go: the marker is then written in dummies alone, no constant moves, and the
    // remaining equations still hold exactly. Otherwise, first a restricted row that the marker
    // drives down (the tightest one), then one that it drives up (the loosest), then an
    // unrestricted one: each choice keeps every restricted symbol non-negative once the marker's
    // row is dropped. Coefficients below the pivot tolerance are noise and only serve, the
    // largest first, when nothing else holds the marker.
    Symbol dependent, down, up, unrestricted, noise;
    double downRatio = 0.0, upRatio = 0.0, noiseSize = 0.0;
    for (std::uint64_t id : rowsWith(marker)) {
        const BasicRow& entry = _rows.at(id);
        double coefficient = entry.row.coefficientFor(marker);
        if (std::abs(coefficient) <= Row::kPivotTolerance) {
            if (!noise.valid() || std::abs(coefficient) > noiseSize) {
                noise = entry.basic;
                noiseSize = std::abs(coefficient);
            }
        } else if (entry.basic.isDummy()) {
            if (!dependent.valid()) dependent = entry.basic;
        } else if (!entry.basic.restricted()) {
            if (!unrestricted.valid()) unrestricted = entry.basic;
        } else if (coefficient < 0.0) {
            double ratio = -entry.row.constant() / coefficient;
            if (!down.valid() || ratio < downRatio) {
                down = entry.basic;
                downRatio = ratio;
            }
        } else {
            double ratio = entry.row.constant() / coefficient;
            if (!up.valid() || ratio < upRatio) {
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
    if (!isBasic(marker)) {
        Symbol leaving = markerLeavingRow(marker);
        // In no row at all: its constraint has stopped restricting anything.
        if (!leaving.valid()) return;
        pivot(marker, leaving);
    }
    remember(marker.id);
    _rows.erase(marker.id);
}

void Tableau::shiftEquationConstant(Symbol plus, Symbol minus, double delta) {
    // With plus = plus' + delta the old rows describe the new equation, so only constants move.
    auto shift = [this](std::uint64_t id, double by) {
        remember(id);
        BasicRow& entry = _rows.at(id);
        entry.row.addToConstant(by);
        noteIfViolated(id, entry);
    };
    if (isBasic(plus)) {
        shift(plus.id, -delta);
    } else if (isBasic(minus)) {
        shift(minus.id, delta);
    } else {
        for (std::uint64_t id : rowsWith(plus)) {
            shift(id, _rows.at(id).row.coefficientFor(plus) * delta);
        }
    }
}

std::size_t Tableau::pivotBudget() const {
    return 1000 + 20 * _rows.size();
}

void Tableau::optimize() {
    // Symbols whose cost turned out to be rounding noise, until the next pivot changes the costs.
    std::vector<Symbol> noise;
    for (std::size_t budget = pivotBudget(); budget > 0;) {
        Symbol entering = _objective.entering(noise);
        if (!entering.valid()) return;
        Symbol leaving = leavingRowFor(entering);
        if (!leaving.valid()) {
            // The objective is a sum of non-negative errors, so nothing can fall without bound:
            // a cost that promises it is noise.
            noise.push_back(entering);
            continue;
        }
        pivot(entering, leaving);
        noise.clear();
        --budget;
    }
}

bool Tableau::dualOptimize() {
    bool repaired = true;
    std::size_t budget = pivotBudget();
    while (!_infeasible.empty()) {
        std::uint64_t id = *_infeasible.begin();
        _infeasible.erase(_infeasible.begin());
        auto it = _rows.find(id);
        if (it == _rows.end() || !violates(it->second)) continue;
        if (budget == 0) {
            repaired = false;
            continue;
        }
        // A negative symbol must rise; only a dummy can be too high, and must fall.
        const double direction = it->second.row.constant() < 0.0 ? 1.0 : -1.0;
        Symbol leaving = it->second.basic;
        Symbol entering;
        double enteringCoefficient = 0.0;
        // Cells come in id order, so the first of equal ratios wins: Bland's rule.
        for (const Row::Cell& cell : it->second.row.cells()) {
            double coefficient = direction * cell.coefficient;
            if (!cell.symbol.pivotable() || coefficient <= Row::kPivotTolerance) continue;
            if (!entering.valid() || _objective.compareRatios(cell.symbol, coefficient, entering,
                                                              enteringCoefficient) < 0) {
                entering = cell.symbol;
                enteringCoefficient = coefficient;
            }
        }
        if (!entering.valid()) {
            // Nothing can move the row back: the required rows contradict each other, unless
            // the miss is only rounding, which is settled by calling it 0.
            if (isNegligible(it->second.row.constant())) {
                remember(id);
                it->second.row.addToConstant(-it->second.row.constant());
            } else {
                repaired = false;
            }
            continue;
        }
        pivot(entering, leaving);
        --budget;
    }
    return repaired;
}

void Tableau::beginTransaction() {
    _journal.emplace(Journal{{}, _objective, _infeasible, _nextId});
}

void Tableau::commit() {
    _journal.reset();
}

void Tableau::rollback() {
    Journal journal = std::move(*_journal);
    _journal.reset();
    for (auto& [id, saved] : journal.rows) {
        if (!saved) {
            _rows.erase(id);
            continue;
        }
        auto [it, inserted] = _rows.insert_or_assign(id, std::move(*saved));
        for (const Row::Cell& cell : it->second.row.cells())
            index(id, cell.symbol);
    }
    _objective = std::move(journal.objective);
    _infeasible = std::move(journal.infeasible);
    _nextId = journal.nextId;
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

} // namespace cassowary::before::detail
