#include "ExactReferee.h"

#include <glpk.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <unordered_map>

namespace cassowary::testing {

namespace {

struct ProblemDeleter {
    void operator()(glp_prob* problem) const { glp_delete_prob(problem); }
};

// GLPK's exact simplex does not take a double as the rational it is: it replaces every
// non-integral coefficient and bound by the simplest fraction within 1e-9 relative of it
// (set_d_eps in glp_exact), so a bound of 1815.9404297717374 becomes a different number and the
// referee solves a neighbouring system, whose optimum can differ from the real one by far more
// than the comparison's 1e-6 (a layout seed did: 2 against 1.9999977 at one level). Integral
// doubles are taken exactly, and every double is a dyadic fraction, so each row is multiplied by
// the power of two that makes all its entries integers: exact, and the same solutions.
int integralShift(double value) {
    if (value == 0.0 || value == std::floor(value)) return 0;
    int exponent = 0;
    const double fraction = std::frexp(std::abs(value), &exponent);
    // |value| = mantissa * 2^(exponent - 53), with a 53-bit integer mantissa.
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    return 53 - exponent - std::countr_zero(mantissa);
}

// Each constraint is one row `expression - errors REL -constant`, scaled to integers; the columns
// are the variables (free) and the error columns (>= 0) of the non-required constraints.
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

    // Restricts the problem to the optimal face of the last minimise(), exactly: the objective
    // is its optimum plus the reduced costs times the distances of the non-basic columns and rows
    // from their bounds, so fixing each one with a non-zero reduced cost at its bound leaves
    // every optimal point and nothing else. (A cap at the optimum would need a double for it,
    // rounded, and the room it needs lets the next level win a little at this one's expense.)
    void holdAtOptimum() {
        glp_prob* lp = _lp.get();
        for (int j = 1; j <= glp_get_num_cols(lp); ++j) {
            const int stat = glp_get_col_stat(lp, j);
            if ((stat == GLP_NL || stat == GLP_NU) && glp_get_col_dual(lp, j) != 0.0) {
                const double at = stat == GLP_NL ? glp_get_col_lb(lp, j) : glp_get_col_ub(lp, j);
                glp_set_col_bnds(lp, j, GLP_FX, at, at);
            }
        }
        for (int i = 1; i <= glp_get_num_rows(lp); ++i) {
            const int stat = glp_get_row_stat(lp, i);
            if ((stat == GLP_NL || stat == GLP_NU) && glp_get_row_dual(lp, i) != 0.0) {
                const double at = stat == GLP_NL ? glp_get_row_lb(lp, i) : glp_get_row_ub(lp, i);
                glp_set_row_bnds(lp, i, GLP_FX, at, at);
            }
        }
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
        // Scaled for the floating-point simplex's sake: on the rows made integral its basis
        // otherwise leaves the exact one about twenty times the work on ill-conditioned systems.
        // The exact simplex reads the unscaled data.
        glp_scale_prob(_lp.get(), GLP_SF_AUTO);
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
        double bound = -c.expression().constant();
        int shift = integralShift(bound);
        for (const auto& cell : cells)
            shift = std::max(shift, integralShift(cell.second));
        bound = std::ldexp(bound, shift);
        std::vector<int> index{0};
        std::vector<double> value{0.0};
        for (const auto& [j, a] : cells) {
            index.push_back(j);
            value.push_back(std::ldexp(a, shift));
            if (!std::isfinite(value.back())) throw std::range_error("row out of a double's range");
        }
        if (!std::isfinite(bound)) throw std::range_error("row out of a double's range");
        const int row = glp_add_rows(_lp.get(), 1);
        glp_set_mat_row(_lp.get(), row, static_cast<int>(index.size()) - 1, index.data(),
                        value.data());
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
    for (double priority : priorities) {
        double optimum = 0;
        if (!problem.minimise(priority, optimum)) return result;
        result.errors[priority] = optimum;
        problem.holdAtOptimum();
    }
    result.feasible = true;
    return result;
}

namespace {

// A level's distance from its optimum relative to max(1, |optimum|), less `rounding` (an absolute
// allowance) first; 0 when within it.
double relativeExcess(double got, double best, double rounding) {
    return std::max(0.0, std::abs(got - best) - rounding) / std::max(1.0, std::abs(best));
}

double level(const ErrorLevels& levels, double priority) {
    auto it = levels.find(priority);
    return it == levels.end() ? 0.0 : it->second;
}

} // namespace

double worstRelativeError(const ErrorLevels& solved, const ErrorLevels& optimum,
                          const ErrorLevels& magnitude) {
    double worst = 0;
    for (const auto& [priority, best] : optimum) {
        const double rounding = 1e-12 * level(magnitude, priority);
        worst = std::max(worst, relativeExcess(level(solved, priority), best, rounding));
    }
    return worst;
}

std::string compareWithOptimum(const ErrorLevels& solved, const ErrorLevels& optimum,
                               double relative, const ErrorLevels& magnitude) {
    std::string out;
    for (const auto& [priority, best] : optimum) {
        const double got = level(solved, priority);
        if (relativeExcess(got, best, 1e-12 * level(magnitude, priority)) <= relative) continue;
        char line[160];
        std::snprintf(line, sizeof line, "errors at %g: %.17g, exact optimum %.17g\n", priority,
                      got, best);
        out += line;
        // Below a level that differs, the lower levels are not comparable.
        break;
    }
    return out;
}

} // namespace cassowary::testing
