// The exact optimum of a constraint system, from GLPK's rational simplex: the required
// constraints as hard rows, then the errors of each lower level minimised in turn, highest
// priority first, each level held exactly at its optimum while the next one is minimised. The
// coefficients and constants are taken as the doubles they are (see ExactReferee.cpp).
#pragma once

#include "ConstraintErrors.h"

#include <Cassowary/Constraint.h>

#include <string>
#include <vector>

namespace cassowary::testing {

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
