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

namespace cassowary::detail {

// The simplex tableau of the incremental Cassowary algorithm, kept in basic feasible solved form:
// every basic symbol has a row in terms of parametric (non-basic) symbols, every restricted basic
// symbol has a constant >= 0, and the objective is at its minimum whenever a public operation
// returns. A parametric symbol's value is 0.
//
// Termination: the primal and the dual simplex both follow Bland's rule (lowest-id entering
// symbol, lowest-id leaving row among ties), so degenerate pivots cannot cycle in exact
// arithmetic. As a backstop against rounding, each run of either stops after pivotBudget()
// pivots, far more than any solve needs; the primal tableau is then still feasible, only maybe
// short of optimal.
//
// Copyable, so that a caller can keep a copy and put it back if an operation must be undone.
// Not thread-safe.
class Tableau {
public:
    Symbol newSymbol(SymbolKind kind);
    // The id the next symbol gets, and a way back to it once every symbol made since is gone
    // again, so that a refused constraint does not even shift later ids.
    std::uint64_t nextSymbolId() const { return _nextId; }
    void rewindSymbolIds(std::uint64_t id) { _nextId = id; }

    bool isBasic(Symbol symbol) const { return _rows.count(symbol.id) != 0; }
    // The row of a basic symbol; nullptr when the symbol is parametric.
    const Row* rowFor(Symbol symbol) const;
    // The symbol's value in the current solution: its row's constant, or 0 if parametric.
    double valueOf(Symbol symbol) const;

    // Whether a value is zero up to rounding, measured against the largest value in the tableau:
    // errors grow with the numbers that were combined, so a fixed threshold would be too strict
    // for large layouts and too loose for small ones.
    bool isNegligible(double value) const;

    // Adds `coefficient * symbol` to `row` with the symbol written in parametric terms.
    void insertExpanded(Row& row, Symbol symbol, double coefficient) const;

    // Reads `row` as `0 = row`, solves it for `subject` and adds it as the subject's row.
    // `fresh` says the subject appears in no other row and only possibly in the objective,
    // which saves a pass over the tableau.
    void addRow(Symbol subject, Row row, bool fresh);

    // Adds `0 = row` when no symbol of it can become basic directly: minimises an artificial
    // variable standing for the row. Returns false when the row cannot hold together with the
    // rows already present; the tableau is then no longer in a usable state and the caller must
    // put back a copy taken before the call.
    bool addWithArtificialVariable(const Row& row);

    // Drops the row that a constraint's marker identifies, pivoting the marker into the basis
    // first if it is parametric. Feasibility is kept; the caller re-optimises.
    void removeMarker(Symbol marker);

    // The objective that optimize() minimises; error symbols enter it at their priority.
    Objective& objective() { return _objective; }
    // Adds `factor * symbol` to the objective at `priority`, in parametric terms.
    void addToObjective(double priority, Symbol symbol, double factor);

    // Changes the constant of the equation `0 = ... - plus + minus + ...` by `-delta`, where plus
    // and minus are the error pair of a non-required equality. Rows whose restricted basic symbol
    // goes negative are remembered for dualOptimize().
    void shiftEquationConstant(Symbol plus, Symbol minus, double delta);

    // Primal simplex on the objective: pivots until no reduced cost is negative.
    void optimize();
    // Dual simplex: pivots until no restricted basic symbol is negative, keeping optimality.
    void dualOptimize();

    // The rows and the objective as text, sorted by symbol id: for diagnostics and for tests that
    // compare two states.
    std::string dump() const;

private:
    struct BasicRow {
        Symbol basic;
        Row row;
    };

    void optimize(Objective& objective);
    std::size_t pivotBudget() const;
    void pivot(Symbol entering, Symbol leaving);
    void substituteEverywhere(Symbol symbol, const Row& row);
    // The row whose basic symbol leaves when `entering` rises (primal ratio test).
    Symbol leavingRowFor(Symbol entering) const;
    // The order in which Bland's rule breaks ties between leaving rows.
    std::uint64_t blandRank(Symbol symbol) const;
    Symbol markerLeavingRow(Symbol marker) const;

    std::unordered_map<std::uint64_t, BasicRow> _rows;
    Objective _objective;
    // Only while addWithArtificialVariable runs.
    std::optional<Objective> _artificial;
    Symbol _artificialSymbol;
    // Ids of restricted basic symbols that may be negative; ordered for Bland's rule.
    std::set<std::uint64_t> _infeasible;
    std::uint64_t _nextId = 1;
};

} // namespace cassowary::detail
