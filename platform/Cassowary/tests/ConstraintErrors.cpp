/*
 * Measures constraints at whatever values their variables hold at the moment of the call, so a
 * solution must already be written into the variables. The signed value from evaluate() becomes an
 * error in violation() according to the relation, and the per-priority maps add up those errors or
 * the term sizes. A priority without a non-required constraint gets no entry, so readers must
 * treat a missing level as 0.
 */
#include "ConstraintErrors.h"

#include <algorithm>
#include <cmath>

namespace cassowary::testing {

long double evaluate(const Expression& expression) {
    long double sum = expression.constant();
    for (const Term& term : expression.terms())
        sum += static_cast<long double>(term.coefficient()) * term.variable().value();
    return sum;
}

double violation(const Constraint& constraint) {
    // Rounded to double once, after the terms have been summed, so that terms which nearly cancel
    // do not lose digits on the way.
    const double value = static_cast<double>(evaluate(constraint.expression()));
    switch (constraint.relation()) {
    case Relation::Equal:
        return std::abs(value);
    case Relation::LessOrEqual:
        return std::max(0.0, value);
    case Relation::GreaterOrEqual:
        return std::max(0.0, -value);
    }
    return 0.0;
}

ErrorLevels errorLevels(const std::vector<Constraint>& constraints) {
    ErrorLevels levels;
    for (const Constraint& c : constraints) {
        if (!c.strength().isRequired()) levels[c.strength().priority()] += violation(c);
    }
    return levels;
}

double magnitude(const Constraint& constraint) {
    double largest = std::abs(constraint.expression().constant());
    for (const Term& term : constraint.expression().terms())
        largest = std::max(largest, std::abs(term.coefficient() * term.variable().value()));
    return largest;
}

double worstRequiredViolation(const std::vector<Constraint>& constraints) {
    double worst = 0;
    for (const Constraint& c : constraints) {
        if (c.strength().isRequired()) {
            // The allowance is taken per constraint, so a large one cannot excuse a small one: at
            // magnitude 1e6 it is 1e-6, and a violation of 3e-6 counts as 2e-6.
            worst = std::max(worst, violation(c) - 1e-12 * magnitude(c));
        }
    }
    return worst;
}

ErrorLevels magnitudes(const std::vector<Constraint>& constraints) {
    ErrorLevels levels;
    for (const Constraint& c : constraints) {
        if (!c.strength().isRequired()) levels[c.strength().priority()] += magnitude(c);
    }
    return levels;
}

} // namespace cassowary::testing
