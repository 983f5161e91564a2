#pragma once

#include "Cassowary/detail/Objective.h"
#include "Cassowary/detail/Row.h"
#include "Cassowary/detail/Symbol.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cassowary::detail {

// The simplex tableau of the incremental Cassowary algorithm, kept in basic feasible solved form:
// every basic symbol has a row in terms of parametric (non-basic) symbols, every restricted basic
// symbol has a constant >= 0 (a basic dummy exactly 0), and the objective is at its minimum
// whenever a public operation returns. A parametric symbol's value is 0.
//
// A column index lists, per symbol, the rows that may contain it, so that a pivot visits only the
// rows it changes rather than the whole tableau. Entries may be stale (the symbol cancelled out,
// or the row is gone); every use checks them, and compaction keeps the lists short.
//
// Termination: the primal and the dual simplex both follow Bland's rule (lowest-id entering
// symbol, lowest-id leaving row among ties), so degenerate pivots cannot cycle in exact
// arithmetic. As a backstop against rounding, each run of either stops after pivotBudget()
// pivots, far more than any solve needs.
//
// Not thread-safe.
template <class Scalar>
class Tableau {
public:
    using Row = detail::Row<Scalar>;
    using Objective = detail::Objective<Scalar>;

    Symbol newSymbol(SymbolKind kind);
    // An external symbol at `slot` of the dense values; the slot must be free.
    Symbol newExternal(std::uint32_t slot);
    // The values of the external symbols by slot: every slot given to newExternal() has one.
    const Scalar* externalValues() const { return _externalValue.data(); }
    // The id the next symbol gets, and a way back to it once every symbol made since is gone
    // again, so that a refused constraint does not even shift later ids.
    std::uint64_t nextSymbolId() const { return _nextId; }
    void rewindSymbolIds(std::uint64_t id) { _nextId = id; }

    bool isBasic(Symbol symbol) const { return _rows.count(symbol.id) != 0; }
    // The row of a basic symbol; nullptr when the symbol is parametric.
    const Row* rowFor(Symbol symbol) const;
    // The symbol's value in the current solution: its row's constant, or 0 if parametric.
    Scalar valueOf(Symbol symbol) const;

    // Whether a value is zero up to rounding, measured against the largest value in the tableau:
    // errors grow with the numbers that were combined, so a fixed threshold would be too strict
    // for large layouts and too loose for small ones.
    bool isNegligible(Scalar value) const;

    // Adds `coefficient * symbol` to `row` with the symbol written in parametric terms.
    void insertExpanded(Row& row, Symbol symbol, Scalar coefficient) const;

    // Reads `row` as `0 = row`, solves it for `subject` and adds it as the subject's row. The
    // subject must keep every restricted symbol non-negative: an external symbol, or a new
    // restricted one that comes out non-negative.
    void addRow(Symbol subject, Row row);

    // Adds the required `0 = row` whose own new `marker` (a slack, or a dummy) would come out
    // negative, or a dummy that would not come out 0: the marker becomes basic at its value and
    // the dual simplex moves the solution until it is feasible again, keeping the objective at
    // its minimum. Returns false when no solution satisfies the row together with the required
    // rows already present; the caller then rolls back.
    bool addViolatedRow(Symbol marker, Row row);

    // Drops the row that a constraint's marker identifies, pivoting the marker into the basis
    // first if it is parametric. Feasibility is kept; the caller re-optimises.
    void removeMarker(Symbol marker);

    // The objective that optimize() minimises; error symbols enter it at their priority.
    Objective& objective() { return _objective; }
    // Adds `factor * symbol` to the objective at `priority`, in parametric terms.
    void addToObjective(double priority, Symbol symbol, Scalar factor);

    // Changes the constant of the equation `0 = ... - plus + minus + ...` by `-delta`, where plus
    // and minus are the error pair of a non-required equality. Rows whose restricted basic symbol
    // goes negative are remembered for dualOptimize().
    void shiftEquationConstant(Symbol plus, Symbol minus, Scalar delta);

    // Primal simplex on the objective: pivots until no reduced cost is negative. Returns false
    // if the pivot budget ran out first.
    bool optimize();
    // Dual simplex: pivots until no restricted basic symbol is negative, keeping optimality.
    // Returns false if a row cannot be made feasible (a required conflict) or the pivot budget
    // ran out first.
    bool dualOptimize();

    // Between beginTransaction() and commit(), rollback() puts the tableau back exactly as it
    // was at the start, at the cost of copying only the rows that changed meanwhile.
    void beginTransaction();
    void commit();
    void rollback();

    // The rows and the objective as text, sorted by symbol id: for diagnostics and for tests that
    // compare two states.
    std::string dump() const;

    // The slots of the external symbols whose values may have moved since the last call,
    // possibly repeated.
    std::vector<std::uint32_t>& touchedSlots() { return _touchedSlots; }

private:
    struct BasicRow {
        Symbol basic;
        Row row;
        // Scratch for forEachRowWith().
        std::uint64_t stamp = 0;
    };
    struct Journal {
        // A row's state before its first change; nullopt for a row that did not exist.
        std::unordered_map<std::uint64_t, std::optional<BasicRow>> rows;
        Objective objective;
        std::set<std::uint64_t> infeasible;
        std::uint64_t nextId;
    };

    std::size_t pivotBudget() const;
    void pivot(Symbol entering, Symbol leaving);
    void substituteEverywhere(Symbol symbol, const Row& row);
    void emplaceRow(Symbol basic, Row row);
    // Calls f(id, entry, coefficient) once for each row that holds `symbol`, with the symbol's
    // coefficient there, and drops the stale entries of its column on the way. `f` must not
    // index rows, which could compact a column meanwhile.
    template <class F>
    void forEachRowWith(Symbol symbol, F&& f);
    void index(std::uint64_t rowId, Symbol symbol);
    // Whether a basic symbol's value breaks its restriction, so the dual simplex must fix it.
    static bool violates(const BasicRow& entry);
    void noteIfViolated(std::uint64_t id, const BasicRow& entry);
    // Keeps the dense value of an external basic symbol, or of one that stops being basic.
    void noteValue(const BasicRow& entry);
    void noteGone(Symbol symbol);
    // Saves a row before its first change inside a transaction.
    void remember(std::uint64_t id);
    // The row whose basic symbol leaves when `entering` rises (primal ratio test).
    Symbol leavingRowFor(Symbol entering);
    Symbol markerLeavingRow(Symbol marker);

    std::unordered_map<std::uint64_t, BasicRow> _rows;
    std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> _columns;
    Objective _objective;
    // Ids of basic symbols that may break their restriction; ordered for Bland's rule.
    std::set<std::uint64_t> _infeasible;
    std::optional<Journal> _journal;
    std::uint64_t _nextId = 1;
    std::uint64_t _stamp = 0;
    // Indexed by slot: each external symbol's value, kept as its row changes.
    std::vector<Scalar> _externalValue;
    std::vector<std::uint32_t> _touchedSlots;
};

extern template class Tableau<double>;
extern template class Tableau<long double>;

} // namespace cassowary::detail
