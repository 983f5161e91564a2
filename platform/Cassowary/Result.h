#pragma once

namespace cassowary {

// What a Solver call reports. Every failure leaves the solver as it was before the call.
enum class Result {
    Ok,
    DuplicateConstraint,     // addConstraint: this constraint is already in the solver
    UnknownConstraint,       // removeConstraint: this constraint is not in the solver
    UnsatisfiableConstraint, // addConstraint: a required constraint conflicts with the others
    DuplicateEditVariable,   // addEditVariable: the variable is already being edited
    UnknownEditVariable,     // removeEditVariable, suggestValue: the variable is not being edited
    BadStrength,             // not a valid strength, or a required strength for an edit variable
    NonFiniteValue,          // a coefficient, constant or suggested value that is NaN or infinite
};

// A short English description of a result, for logs ("unsatisfiable required constraint").
const char* describe(Result result);

} // namespace cassowary
