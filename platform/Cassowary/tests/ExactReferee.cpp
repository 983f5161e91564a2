#include "ExactReferee.h"

#include <glpk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unordered_map>

namespace cassowary::testing {

namespace {

struct ProblemDeleter {
    void operator()(glp_prob* problem) const { glp_delete_prob(problem); }
};

// Each constraint is one row `expression - errors REL -constant`; the columns are the variables
// (free) and the error columns (>= 0) of the non-required constraints.
class Problem {
public:
    explicit Problem(const std::vector<Constraint>& constraints) : _lp(glp_create_prob()) {
        glp_term_out(GLP_OFF);
        glp_set_obj_dir(_lp.get(), GLP_MIN);
        for (const Constraint& c : constraints)
            addRow(c);
    }

    // Minimises the errors at `priority`; false when the rows have no solution.
    bool minimise(double priority, double& optimum) {
        const int columns = glp_get_num_cols(_lp.get());
        for (int j = 1; j <= columns; ++j)
            glp_set_obj_coef(_lp.get(), j, 0.0);
        for (const auto& [column, p] : _errorPriority) {
            if (p == priority) glp_set_obj_coef(_lp.get(), column, 1.0);
        }
        if (!run()) return false;
        optimum = glp_get_obj_val(_lp.get());
        return true;
    }

    // Keeps the errors at `priority` at most `bound` (plus `room`, relative) from now on.
    void cap(double priority, double bound, double room) {
        std::vector<int> index{0};
        std::vector<double> value{0.0};
        for (const auto& [column, p] : _errorPriority) {
            if (p != priority) continue;
            index.push_back(column);
            value.push_back(1.0);
        }
        if (index.size() == 1) return;
        const int row = _lastCap = glp_add_rows(_lp.get(), 1);
        glp_set_mat_row(_lp.get(), row, static_cast<int>(index.size()) - 1, index.data(),
                        value.data());
        widenLastCap(bound, room);
    }

    // The optimum, rounded to a double, may sit a hair below the exact one; more room than that
    // would let this level give up error that the next level then wins.
    void widenLastCap(double bound, double room) {
        if (_lastCap == 0) return;
        glp_set_row_bnds(_lp.get(), _lastCap, GLP_UP, 0.0,
                         bound + room * std::max(1.0, std::abs(bound)));
    }

    bool feasible() {
        double unused = 0;
        return minimise(-1.0, unused);
    }

private:
    bool run() {
        glp_smcp params;
        glp_init_smcp(&params);
        params.msg_lev = GLP_MSG_OFF;
        params.presolve = GLP_OFF;
        // The floating-point simplex only finds a starting basis; the exact one decides.
        if (glp_simplex(_lp.get(), &params) != 0) glp_adv_basis(_lp.get(), 0);
        if (glp_exact(_lp.get(), &params) != 0) {
            glp_std_basis(_lp.get());
            if (glp_exact(_lp.get(), &params) != 0) return false;
        }
        return glp_get_status(_lp.get()) == GLP_OPT;
    }

    int column(const Variable& variable) {
        auto [it, inserted] = _columns.try_emplace(variable, 0);
        if (inserted) {
            it->second = glp_add_cols(_lp.get(), 1);
            glp_set_col_bnds(_lp.get(), it->second, GLP_FR, 0.0, 0.0);
        }
        return it->second;
    }

    int error(double priority) {
        const int j = glp_add_cols(_lp.get(), 1);
        glp_set_col_bnds(_lp.get(), j, GLP_LO, 0.0, 0.0);
        _errorPriority.emplace_back(j, priority);
        return j;
    }

    void addRow(const Constraint& c) {
        std::map<int, double> cells;
        for (const Term& term : c.expression().terms())
            cells[column(term.variable())] += term.coefficient();
        const bool required = c.strength().isRequired();
        const double priority = c.strength().priority();
        if (!required) {
            // expression - plus + minus, with the error that can repair the relation.
            if (c.relation() != Relation::GreaterOrEqual) cells[error(priority)] = -1.0;
            if (c.relation() != Relation::LessOrEqual) cells[error(priority)] = 1.0;
        }
        std::vector<int> index{0};
        std::vector<double> value{0.0};
        for (const auto& [j, a] : cells) {
            index.push_back(j);
            value.push_back(a);
        }
        const int row = glp_add_rows(_lp.get(), 1);
        glp_set_mat_row(_lp.get(), row, static_cast<int>(index.size()) - 1, index.data(),
                        value.data());
        const double bound = -c.expression().constant();
        switch (c.relation()) {
        case Relation::Equal:
            glp_set_row_bnds(_lp.get(), row, GLP_FX, bound, bound);
            break;
        case Relation::LessOrEqual:
            glp_set_row_bnds(_lp.get(), row, GLP_UP, 0.0, bound);
            break;
        case Relation::GreaterOrEqual:
            glp_set_row_bnds(_lp.get(), row, GLP_LO, bound, 0.0);
            break;
        }
    }

    std::unique_ptr<glp_prob, ProblemDeleter> _lp;
    std::unordered_map<Variable, int> _columns;
    std::vector<std::pair<int, double>> _errorPriority;
    int _lastCap = 0;
};

} // namespace

ExactOptimum ExactReferee::solve(const std::vector<Constraint>& constraints) {
    ExactOptimum result;
    Problem problem(constraints);
    std::vector<double> priorities;
    for (const Constraint& c : constraints) {
        if (!c.strength().isRequired()) priorities.push_back(c.strength().priority());
    }
    std::sort(priorities.begin(), priorities.end(), std::greater<double>());
    priorities.erase(std::unique(priorities.begin(), priorities.end()), priorities.end());
    if (priorities.empty()) {
        result.feasible = problem.feasible();
        return result;
    }
    double previous = 0;
    for (double priority : priorities) {
        double optimum = 0;
        if (!problem.minimise(priority, optimum)) {
            // The level above held too tightly for the exact simplex: a little more room.
            problem.widenLastCap(previous, 1e-9);
            result.boundsFrom = priority;
            if (!problem.minimise(priority, optimum)) return result;
        }
        result.errors[priority] = optimum;
        problem.cap(priority, optimum, 1e-13);
        previous = optimum;
    }
    result.feasible = true;
    return result;
}

long double evaluate(const Expression& expression) {
    long double sum = expression.constant();
    for (const Term& term : expression.terms())
        sum += static_cast<long double>(term.coefficient()) * term.variable().value();
    return sum;
}

double violation(const Constraint& constraint) {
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

std::string compareWithOptimum(const ErrorLevels& solved, const ErrorLevels& optimum,
                               double relative, const ErrorLevels& magnitude) {
    std::string out;
    for (const auto& [priority, best] : optimum) {
        auto it = solved.find(priority);
        const double got = it == solved.end() ? 0.0 : it->second;
        auto size = magnitude.find(priority);
        const double rounding = size == magnitude.end() ? 0.0 : 1e-12 * size->second;
        if (std::abs(got - best) <= relative * std::max(1.0, std::abs(best)) + rounding) continue;
        char line[160];
        std::snprintf(line, sizeof line, "errors at %g: %.17g, exact optimum %.17g\n", priority,
                      got, best);
        out += line;
        // Below a level that differs, the lower levels are not comparable.
        break;
    }
    return out;
}

std::string compareWithOptimum(const ErrorLevels& solved, const ExactOptimum& optimum,
                               double relative, const ErrorLevels& magnitude) {
    ErrorLevels exact, bounds;
    for (const auto& [priority, best] : optimum.errors)
        (priority > optimum.boundsFrom ? exact : bounds)[priority] = best;
    std::string out = compareWithOptimum(solved, exact, relative, magnitude);
    if (!out.empty() || bounds.empty()) return out;
    // Only the first bound is meaningful: below it the levels are not comparable.
    const auto& [priority, bound] = *bounds.begin();
    auto it = solved.find(priority);
    const double got = it == solved.end() ? 0.0 : it->second;
    if (got >= bound - relative * std::max(1.0, std::abs(bound))) return "";
    char line[160];
    std::snprintf(line, sizeof line, "errors at %g: %.17g, below the exact bound %.17g\n",
                  priority, got, bound);
    return line;
}

} // namespace cassowary::testing
