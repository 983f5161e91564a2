// The exact optimum of a constraint system, from GLPK's rational simplex: the required
// constraints as hard rows, then the errors of each lower level minimised in turn, highest
// priority first, each level held exactly at its optimum while the next one is minimised. The
// coefficients and constants are taken as the doubles they are (see ExactReferee.cpp).
#pragma once

#include <Cassowary/Constraint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace cassowary::testing {

// Summed errors per priority, highest first.
using ErrorLevels = std::map<double, double, std::greater<double>>;

struct ExactOptimum {
    // False when no point satisfies every required constraint.
    bool feasible = false;
    // Per non-required priority; only meaningful when feasible.
    ErrorLevels errors;
};

class ExactReferee {
public:
    static ExactOptimum solve(const std::vector<Constraint>& constraints);
};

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

// The largest |solved - optimum| / max(1, |optimum|) over the optimum's levels, each difference
// less what double precision allows at the level's magnitude (1e-12 of it); without magnitudes,
// the plain differences.
double worstRelativeError(const ErrorLevels& solved, const ErrorLevels& optimum,
                          const ErrorLevels& magnitude = {});

// Empty when worstRelativeError(solved, optimum, magnitude) is within `relative` level by level,
// otherwise what differs first, for a failure message.
std::string compareWithOptimum(const ErrorLevels& solved, const ErrorLevels& optimum,
                               double relative, const ErrorLevels& magnitude = {});

} // namespace cassowary::testing
