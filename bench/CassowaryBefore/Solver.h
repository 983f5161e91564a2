// The solver as it stood before it checked its own answers (no residual checks, no rebuild, no
// second look at a refusal), kept unchanged as the reference for cassowary_bench. Not for use.
#pragma once

#include "Cassowary/Constraint.h"
#include "Cassowary/Result.h"
#include "Cassowary/Strength.h"
#include "Cassowary/Variable.h"

#include <memory>
#include <string>

namespace cassowary::before {

// An incremental solver for linear equality and inequality constraints with priorities
// (Cassowary: Badros, Borning and Stuckey, 2001).
//
// Required constraints hold exactly; among the solutions that satisfy them, the solver minimises
// the errors of the non-required ones level by level, highest priority first (see Strength.h).
// Each change re-optimises from the current tableau: adding or removing a constraint runs the
// primal simplex from there, and suggestValue the dual simplex.
//
// Errors are returned, never thrown. A call that returns anything but Result::Ok has changed
// nothing: the constraints, the edit variables and the solution are exactly as before it.
//
// Variables get their solved values only from updateVariables(). A variable that no constraint
// mentions any more is forgotten and keeps its last value.
//
// Arithmetic is double precision with tolerances (about 1e-8 on values, relative to the largest
// value in the tableau): a required constraint holds to within that, and a required constraint
// broken by less than that is taken as satisfied. Every call terminates: the simplex follows
// Bland's rule, and a budget of pivots per call stops it if rounding ever makes it go round in
// circles, which only badly conditioned systems (far from layout-like ones) have been seen to do.
//
// Not thread-safe: one thread at a time may call a solver, and the variables it solves belong to
// that thread while it does.
class Solver {
public:
    // Movable, not copyable; a moved-from solver may only be assigned to or destroyed.
    Solver();
    ~Solver();
    Solver(Solver&&) noexcept;
    Solver& operator=(Solver&&) noexcept;
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    // DuplicateConstraint if it is already added; BadStrength if its strength is not valid();
    // NonFiniteValue if a coefficient or the constant is NaN or infinite; UnsatisfiableConstraint
    // if it is required and no solution satisfies it together with the required constraints
    // already present. A required constraint implied by the others is accepted.
    Result addConstraint(const Constraint& constraint);
    // UnknownConstraint if it was never added, was removed, or is an edit variable's.
    Result removeConstraint(const Constraint& constraint);
    bool hasConstraint(const Constraint& constraint) const;

    // Makes `variable` editable: a constraint `variable == value` at `strength` whose value
    // suggestValue() moves. It starts at the variable's current solved value (its own value if
    // the solver does not know it), so adding it does not move the solution.
    // DuplicateEditVariable if it is already editable; BadStrength if the strength is required or
    // not valid().
    Result addEditVariable(const Variable& variable, Strength strength);
    // UnknownEditVariable if it is not editable.
    Result removeEditVariable(const Variable& variable);
    bool hasEditVariable(const Variable& variable) const;

    // Moves an edit variable's target and re-solves. UnknownEditVariable if it is not editable;
    // NonFiniteValue if the value is NaN or infinite.
    Result suggestValue(const Variable& variable, double value);

    // Writes the current solution into every variable that a constraint or an edit mentions.
    void updateVariables();

    // Drops every constraint and edit variable; variables keep their last values.
    void reset();

    // The tableau as text, for diagnostics; two solvers in the same state give the same text.
    std::string dump() const;

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace cassowary::before
