// How far the variables' current values leave a constraint system from holding: what the solver
// tests and the exact referee both measure a solution by. Needs no solver and no GLPK.
#pragma once

#include <Cassowary/Constraint.h>

#include <functional>
#include <map>
#include <vector>

namespace cassowary::testing {

// Summed errors per priority, highest first.
using ErrorLevels = std::map<double, double, std::greater<double>>;

// The value of the expression at the variables' current values, summed in long double.
long double evaluate(const Expression& expression);
// How far the variables' current values are from satisfying the constraint (0 when it holds).
double violation(const Constraint& constraint);
// The summed violation of the non-required constraints, per priority.
ErrorLevels errorLevels(const std::vector<Constraint>& constraints);
// The largest of |constant| and |coefficient * value| over the constraint's terms: a double
// result cannot place the constraint's value more finely than about 1e-16 of this.
double magnitude(const Constraint& constraint);
// The largest violation among the required constraints, less what the double precision of the
// values allows (1e-12 of each constraint's magnitude); 0 when every one holds that well.
double worstRequiredViolation(const std::vector<Constraint>& constraints);
// The summed magnitudes of the non-required constraints, per priority.
ErrorLevels magnitudes(const std::vector<Constraint>& constraints);

} // namespace cassowary::testing
