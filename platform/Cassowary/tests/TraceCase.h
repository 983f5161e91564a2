// A recorded run of the solver: the constraint listing, the operations, and the exact optimum of
// the final system, as written by the comparison that found the solver's faults.
#pragma once

#include "ExactReferee.h"

#include <Cassowary/Constraint.h>
#include <Cassowary/Solver.h>

#include <map>
#include <string>
#include <vector>

namespace cassowary::testing {

class TraceCase {
public:
    struct Step {
        enum class Kind { Add, Edit, Suggest, Remove } kind;
        std::string constraint; // Add, Remove
        int variable = -1;      // Edit, Suggest
        Strength strength = Strength::required();
        double value = 0; // Edit, Suggest
        // An add that the solver refused when the trace was recorded.
        bool refusedThen = false;
        std::string line;
    };

    // Throws std::runtime_error, naming the line, on anything it does not understand.
    static TraceCase parse(const std::string& text);
    static TraceCase load(const std::string& path);

    const std::vector<Step>& steps() const { return _steps; }
    const ErrorLevels& exactOptimum() const { return _exact; }

    // Runs the steps on `solver`; returns "" or the first step the solver refused. With
    // `asRecorded`, the adds refused when the trace was recorded are left out, as they were then.
    std::string replay(Solver& solver, bool asRecorded = false);
    bool hasRecordedRefusal() const;
    // The constraints in force after replay(), edits included at their strengths. The exact
    // optimum in the file is that of the system as recorded.
    std::vector<Constraint> finalSystem() const;

private:
    std::vector<Variable> _variables;
    std::map<std::string, Constraint> _listing;
    std::vector<Step> _steps;
    ErrorLevels _exact;
    // After replay().
    std::vector<std::string> _live;
    std::map<int, std::pair<Strength, double>> _edits;
};

} // namespace cassowary::testing
