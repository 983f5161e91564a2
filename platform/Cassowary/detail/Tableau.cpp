#include "Cassowary/detail/Tableau.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace cassowary::detail {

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

template <class Row>
void appendRow(std::string& out, const Row& row) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", static_cast<double>(row.constant()));
    out += buffer;
    for (const auto& cell : row.cells()) {
        std::snprintf(buffer, sizeof buffer, " %+.17g*", static_cast<double>(cell.coefficient));
        out += buffer;
        out += nameOf(cell.symbol);
    }
    out += '\n';
}

} // namespace

template <class Scalar>
Symbol Tableau<Scalar>::newSymbol(SymbolKind kind) {
    return Symbol{_nextId++, kind};
}

template <class Scalar>
Symbol Tableau<Scalar>::newExternal(std::uint32_t slot) {
    Symbol symbol{_nextId++, SymbolKind::External, slot};
    if (slot >= _externalValue.size()) _externalValue.resize(slot + 1, Scalar(0));
    _externalValue[slot] = 0;
    return symbol;
}

template <class Scalar>
void Tableau<Scalar>::noteValue(const BasicRow& entry) {
    if (entry.basic.kind != SymbolKind::External) return;
    _externalValue[entry.basic.slot] = entry.row.constant();
    _touchedSlots.push_back(entry.basic.slot);
}

template <class Scalar>
void Tableau<Scalar>::noteGone(Symbol symbol) {
    if (symbol.kind != SymbolKind::External) return;
    _externalValue[symbol.slot] = 0;
    _touchedSlots.push_back(symbol.slot);
}

template <class Scalar>
const typename Tableau<Scalar>::Row* Tableau<Scalar>::rowFor(Symbol symbol) const {
    auto it = _rows.find(symbol.id);
    return it == _rows.end() ? nullptr : &it->second.row;
}

template <class Scalar>
Scalar Tableau<Scalar>::valueOf(Symbol symbol) const {
    const Row* row = rowFor(symbol);
    return row ? row->constant() : 0.0;
}

template <class Scalar>
bool Tableau<Scalar>::isNegligible(Scalar value) const {
    Scalar largest = 1.0;
    for (const auto& [id, entry] : _rows) {
        largest = std::max(largest, std::abs(entry.row.constant()));
    }
    return std::abs(value) <= Row::kEpsilon * largest;
}

template <class Scalar>
void Tableau<Scalar>::insertExpanded(Row& row, Symbol symbol, Scalar coefficient) const {
    if (const Row* basic = rowFor(symbol)) {
        row.insert(*basic, coefficient);
    } else {
        row.insert(symbol, coefficient);
    }
}

template <class Scalar>
void Tableau<Scalar>::addToObjective(double priority, Symbol symbol, Scalar factor) {
    if (const Row* basic = rowFor(symbol)) {
        _objective.add(priority, *basic, factor);
    } else {
        _objective.add(priority, symbol, factor);
    }
}

template <class Scalar>
bool Tableau<Scalar>::violates(const BasicRow& entry) {
    Scalar value = entry.row.constant();
    if (entry.basic.isDummy()) return value < -Row::kEpsilon || value > Row::kEpsilon;
    return entry.basic.restricted() && value < -Row::kEpsilon;
}

template <class Scalar>
void Tableau<Scalar>::noteIfViolated(std::uint64_t id, const BasicRow& entry) {
    if (violates(entry)) _infeasible.insert(id);
}

template <class Scalar>
void Tableau<Scalar>::remember(std::uint64_t id) {
    if (!_journal || _journal->rows.count(id) != 0) return;
    auto it = _rows.find(id);
    _journal->rows.emplace(id,
                           it == _rows.end() ? std::nullopt : std::optional<BasicRow>(it->second));
}

template <class Scalar>
void Tableau<Scalar>::index(std::uint64_t rowId, Symbol symbol) {
    std::vector<std::uint64_t>& column = _columns[symbol.id];
    column.push_back(rowId);
    // Stale entries pile up in columns nobody asks for; squeeze them out now and then.
    if (column.size() > 2 * _rows.size() + 16) forEachRowWith(symbol, [](auto&&...) {});
}

template <class Scalar>
template <class F>
void Tableau<Scalar>::forEachRowWith(Symbol symbol, F&& f) {
    std::vector<std::uint64_t>& column = _columns[symbol.id];
    // Each row passes once per call: a stamp marks the ones already kept.
    const std::uint64_t stamp = ++_stamp;
    std::size_t kept = 0;
    for (const std::uint64_t id : column) {
        auto it = _rows.find(id);
        if (it == _rows.end() || it->second.stamp == stamp) continue;
        const Scalar coefficient = it->second.row.coefficientFor(symbol);
        if (coefficient == 0.0) continue;
        it->second.stamp = stamp;
        column[kept++] = id;
        f(id, it->second, coefficient);
    }
    column.resize(kept);
}

template <class Scalar>
void Tableau<Scalar>::emplaceRow(Symbol basic, Row row) {
    remember(basic.id);
    auto [it, inserted] = _rows.insert_or_assign(basic.id, BasicRow{basic, std::move(row)});
    // Indexed once in place: compacting a column checks the row itself.
    for (const auto& cell : it->second.row.cells())
        index(basic.id, cell.symbol);
    noteIfViolated(basic.id, it->second);
    noteValue(it->second);
}

template <class Scalar>
void Tableau<Scalar>::substituteEverywhere(Symbol symbol, const Row& row) {
    // Substituting indexes rows, so the rows are listed first. After this no row holds the
    // symbol, so its column goes.
    std::vector<std::pair<std::uint64_t, BasicRow*>> holders;
    forEachRowWith(symbol, [&](std::uint64_t id, BasicRow& entry, Scalar) {
        holders.emplace_back(id, &entry);
    });
    _columns.erase(symbol.id);
    std::vector<Symbol> added;
    for (auto [id, holder] : holders) {
        remember(id);
        BasicRow& entry = *holder;
        added.clear();
        entry.row.substitute(symbol, row, &added);
        for (Symbol s : added)
            index(id, s);
        noteIfViolated(id, entry);
        noteValue(entry);
    }
    _objective.substitute(symbol, row);
}

template <class Scalar>
void Tableau<Scalar>::addRow(Symbol subject, Row row) {
    row.solveFor(subject);
    substituteEverywhere(subject, row);
    emplaceRow(subject, std::move(row));
}

template <class Scalar>
void Tableau<Scalar>::pivot(Symbol entering, Symbol leaving) {
    remember(leaving.id);
    auto node = _rows.extract(leaving.id);
    noteGone(leaving);
    Row row = std::move(node.mapped().row);
    row.solveFor(leaving, entering);
    substituteEverywhere(entering, row);
    emplaceRow(entering, std::move(row));
}

template <class Scalar>
bool Tableau<Scalar>::addViolatedRow(Symbol marker, Row row) {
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
        Scalar size = Row::kPivotTolerance;
        for (const auto& cell : left->cells()) {
            if (cell.symbol.pivotable() && std::abs(cell.coefficient) > size) {
                entering = cell.symbol;
                size = std::abs(cell.coefficient);
            }
        }
        if (entering.valid()) pivot(entering, marker);
    }
    return true;
}

template <class Scalar>
Symbol Tableau<Scalar>::leavingRowFor(Symbol entering) {
    Symbol best;
    Scalar bestRatio = 0.0;
    forEachRowWith(entering, [&](std::uint64_t id, const BasicRow& entry, Scalar coefficient) {
        if (!entry.basic.restricted() || coefficient >= -Row::kPivotTolerance) return;
        Scalar ratio = -entry.row.constant() / coefficient;
        if (!best.valid() || ratio < bestRatio - Row::kEpsilon ||
            (ratio <= bestRatio + Row::kEpsilon && id < best.id)) {
            best = entry.basic;
            bestRatio = ratio;
        }
    });
    return best;
}

template <class Scalar>
Symbol Tableau<Scalar>::markerLeavingRow(Symbol marker) {
    // A dummy's row ties required equations that depend on each other; if the marker is in one,
    // that row must go: the marker is then written in dummies alone, no constant moves, and the
    // remaining equations still hold exactly. Otherwise, first a restricted row that the marker
    // drives down (the tightest one), then one that it drives up (the loosest), then an
    // unrestricted one: each choice keeps every restricted symbol non-negative once the marker's
    // row is dropped. Coefficients below the pivot tolerance are noise and only serve, the
    // largest first, when nothing else holds the marker.
    Symbol dependent, down, up, unrestricted, noise;
    Scalar downRatio = 0.0, upRatio = 0.0, noiseSize = 0.0;
    forEachRowWith(marker, [&](std::uint64_t, const BasicRow& entry, Scalar coefficient) {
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
            Scalar ratio = -entry.row.constant() / coefficient;
            if (!down.valid() || ratio < downRatio) {
                down = entry.basic;
                downRatio = ratio;
            }
        } else {
            Scalar ratio = entry.row.constant() / coefficient;
            if (!up.valid() || ratio < upRatio) {
                up = entry.basic;
                upRatio = ratio;
            }
        }
    });
    if (dependent.valid()) return dependent;
    if (down.valid()) return down;
    if (up.valid()) return up;
    if (unrestricted.valid()) return unrestricted;
    return noise;
}

template <class Scalar>
void Tableau<Scalar>::removeMarker(Symbol marker) {
    if (!isBasic(marker)) {
        Symbol leaving = markerLeavingRow(marker);
        // In no row at all: its constraint has stopped restricting anything.
        if (!leaving.valid()) return;
        pivot(marker, leaving);
    }
    remember(marker.id);
    noteGone(marker);
    _rows.erase(marker.id);
}

template <class Scalar>
void Tableau<Scalar>::shiftEquationConstant(Symbol plus, Symbol minus, Scalar delta) {
    // With plus = plus' + delta the old rows describe the new equation, so only constants move.
    auto shift = [this](std::uint64_t id, BasicRow& entry, Scalar by) {
        remember(id);
        entry.row.addToConstant(by);
        noteIfViolated(id, entry);
        noteValue(entry);
    };
    if (auto it = _rows.find(plus.id); it != _rows.end()) {
        shift(plus.id, it->second, -delta);
    } else if (auto it = _rows.find(minus.id); it != _rows.end()) {
        shift(minus.id, it->second, delta);
    } else {
        forEachRowWith(plus, [&](std::uint64_t id, BasicRow& entry, Scalar coefficient) {
            shift(id, entry, coefficient * delta);
        });
    }
}

template <class Scalar>
std::size_t Tableau<Scalar>::pivotBudget() const {
    return 1000 + 20 * _rows.size();
}

template <class Scalar>
bool Tableau<Scalar>::optimize() {
    // Symbols whose cost turned out to be rounding noise, until the next pivot changes the costs.
    std::vector<Symbol> noise;
    for (std::size_t budget = pivotBudget(); budget > 0;) {
        Symbol entering = _objective.entering(noise);
        if (!entering.valid()) return true;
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
    return false;
}

template <class Scalar>
bool Tableau<Scalar>::dualOptimize() {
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
        const Scalar direction = it->second.row.constant() < 0.0 ? 1.0 : -1.0;
        Symbol leaving = it->second.basic;
        Symbol entering;
        Scalar enteringCoefficient = 0.0;
        // Cells come in id order, so the first of equal ratios wins: Bland's rule.
        for (const auto& cell : it->second.row.cells()) {
            Scalar coefficient = direction * cell.coefficient;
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
                noteValue(it->second);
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

template <class Scalar>
void Tableau<Scalar>::beginTransaction() {
    _journal.emplace(Journal{{}, _objective, _infeasible, _nextId});
}

template <class Scalar>
void Tableau<Scalar>::commit() {
    _journal.reset();
}

template <class Scalar>
void Tableau<Scalar>::rollback() {
    Journal journal = std::move(*_journal);
    _journal.reset();
    for (auto& [id, saved] : journal.rows) {
        if (!saved) {
            if (auto gone = _rows.find(id); gone != _rows.end()) noteGone(gone->second.basic);
            _rows.erase(id);
            continue;
        }
        auto [it, inserted] = _rows.insert_or_assign(id, std::move(*saved));
        noteValue(it->second);
        for (const auto& cell : it->second.row.cells())
            index(id, cell.symbol);
    }
    _objective = std::move(journal.objective);
    _infeasible = std::move(journal.infeasible);
    _nextId = journal.nextId;
}

template <class Scalar>
std::string Tableau<Scalar>::dump() const {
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
    for (const auto& level : _objective.levels()) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "objective@%g = ", level.priority);
        out += buffer;
        appendRow(out, level.row);
    }
    return out;
}

template class Tableau<double>;
template class Tableau<long double>;

} // namespace cassowary::detail
